#include "chimko/ui/main_frame.h"

#include <QMenuBar>

#include "chimko/ui/chimko_view.h"
#include "chimko/ui/version_dialog.h"

namespace chimko {

CMainFrame::CMainFrame(CChimkoDoc& doc) : doc_(doc) {
    setWindowTitle(QStringLiteral("Chimko"));
    // Caption, system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    view_ = new CChimkoView(doc, this);
    setCentralWidget(view_);
    BuildMenus();
    setFixedSize(kWidth, kHeight);
}

void CMainFrame::BuildMenus() {
    QMenu* help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->addAction(QStringLiteral("Chimko のﾊﾞｰｼﾞｮﾝ情報(&A)..."), this, [this] {
        CVersionDialog dlg(this);
        dlg.exec();
    });
}

}  // namespace chimko
