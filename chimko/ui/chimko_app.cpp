#include "chimko/ui/chimko_app.h"

#include <QApplication>

#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "platform/qt/unix_signals.h"

namespace chimko {

CChimkoApp::CChimkoApp() : prompt_(QStringLiteral("Chimko")) {}

CChimkoApp::~CChimkoApp() = default;

bool CChimkoApp::InitInstance(const std::string& exePath) {
    doc_ = std::make_unique<CChimkoDoc>(exePath, prompt_, clock_);
    if (doc_->QuitRequested()) return false;
    frame_ = std::make_unique<CMainFrame>(*doc_);
    frame_->View()->OnInitialUpdate();
    frame_->show();
    return true;
}

int CChimkoApp::Run(QApplication& app) {
    platform::RouteTerminationSignalsToQuit();
    // Closing the last window, a signal and the end of the session all leave the
    // event loop; the frame (and with it the view, which writes the files) is
    // destroyed right after.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { QCoreApplication::exit(0); });
    int rc = app.exec();
    frame_.reset();
    return rc;
}

}  // namespace chimko
