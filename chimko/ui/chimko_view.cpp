#include "chimko/ui/chimko_view.h"

#include <QApplication>
#include <QTimer>

#include "chimko/store/alarm_file_commands.h"

namespace chimko {

CChimkoView::CChimkoView(CChimkoDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {}

CChimkoView::~CChimkoView() { RunShutdownSteps(); }

void CChimkoView::OnInitialUpdate() {
    window()->move(doc_.options.windowLeft, doc_.options.windowTop);
}

void CChimkoView::RunShutdownSteps() {
    if (shutdownDone_) return;
    shutdownDone_ = true;
    for (QTimer* t : findChildren<QTimer*>()) t->stop();
    QWidget* frame = window();
    // A minimised frame stores its restored position.
    const QPoint pos = frame->isMinimized() ? frame->normalGeometry().topLeft()
                                            : frame->frameGeometry().topLeft();
    WriteFilesAtExit(doc_, pos.x(), pos.y());
    QApplication::beep();
}

}  // namespace chimko
