#include "chimko/ui/chimko_app.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/desktop_settings.h"
#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/clock_band.h"
#include "chimko/ui/data_folder_notice.h"
#include "chimko/ui/desktop_notifier.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/tray_icon.h"
#include "platform/qt/deferred_style_icons.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/unix_signals.h"
#include "platform/unattended.h"

namespace chimko {

CChimkoApp::CChimkoApp() : prompt_(QStringLiteral("Chimko")) {}

CChimkoApp::~CChimkoApp() = default;

bool CChimkoApp::InitInstance(const std::string& exePath) {
    InitChimkoResources();
    // Before the fonts: a new application style starts the class fonts afresh.
    platform::DeferStyleIconsUntilUsed();
    platform::UseTemplateFontEverywhere();
    QApplication::setWindowIcon(ChimkoWindowIcon());
    doc_ = std::make_unique<CChimkoDoc>(exePath, clock_);
    platform::SetDeferredReportFile(doc_->ExitReportPath());
    ReportConstructionLoads(*doc_, prompt_);
    if (doc_->QuitRequested()) return false;
    // What the last exit on a signal could not do (a file it could not
    // write), shown once: the file is gone before the box, and a signal that
    // ends the box puts it on standard error only.
    const std::string earlier = platform::TakeDeferredReport(doc_->ExitReportPath());
    if (!earlier.empty()) {
        const platform::DeferredReportFilePaused notKeptAgain;
        prompt_.Show(platform::DeferredReportText(earlier), platform::PromptButtons::Ok,
                     platform::PromptIcon::Warning);
    }
    // Leftovers of a save that was killed half-way (the files themselves are
    // always whole).
    doc_->RemoveStaleTemporaries();
    doc_->EnsureDataFolder();
    // Before anything can be changed: say when the exit could not save it.
    TellIfDataFolderUnwritable(doc_->DataFolder(), prompt_);
    // The option "also notify the desktop", from its own file beside the options.
    common::Status notWritten;
    const DesktopSettings desktop = LoadDesktopSettingsAtStart(
        DesktopSettingsPath(doc_->DataFolder(), doc_->BaseName()), prompt_, &notWritten);
    if (!notWritten.ok()) std::fprintf(stderr, "Chimko: %s\n", notWritten.message().c_str());
    notifier_ = std::make_unique<CDesktopNotifier>();
    notifier_->SetEnabled(desktop.notifications);
    frame_ = std::make_unique<CMainFrame>(*doc_, prompt_);
    frame_->SetDesktopNotifier(notifier_.get());
    frame_->View()->OnInitialUpdate();
    if (CBellRinger* ringer = frame_->View()->Ringer()) ringer->SetBellNotifier(notifier_.get());
    CDesktopNotifier* notifier = notifier_.get();
    frame_->View()->SetTextNotice([notifier](const QString& summary, const QString& body) {
        return notifier->NotifyText(summary, body);
    });
    InstallScreenshotHook();
    // Where the desktop has a tray, Chimko also sits there; the window can
    // then be hidden without the program ending, so closing the main window
    // (and nothing else) ends it.
    // A start hidden in the tray needs it before anything is shown; otherwise
    // the tray (which asks the X server and the session bus) comes once the
    // window is up.
    if (startMinimized_) {
        if (CChimkoTray::Available()) {
            AddTray();  // hidden in the tray from the start; its menu shows the window
        } else {
            frame_->showMinimized();
            AddTrayWhenThere();
        }
    } else {
        frame_->show();
        frame_->View()->WhenUp([this] { AddTrayWhenThere(); });
    }
    return true;
}

void CChimkoApp::AddTray() {
    tray_ = std::make_unique<CChimkoTray>(*frame_);
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(
        frame_.get(), &CMainFrame::closed, frame_.get(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
}

void CChimkoApp::AddTrayWhenThere() {
    if (tray_) return;
    if (CChimkoTray::Available()) {
        AddTray();
        return;
    }
    trayWaiter_ = std::make_unique<CTrayWaiter>(&CChimkoTray::Available, [this] { AddTray(); });
}

// CHIMKO_SCREENSHOT=<path>: a little over a second after the whole top band has
// been painted the first time (so the clock tick has filled the status line and
// the caption), the main window is grabbed into <path> (PNG). For the screenshot
// test; the program runs on normally.
void CChimkoApp::InstallScreenshotHook() {
    const char* path = std::getenv("CHIMKO_SCREENSHOT");
    if (!path || !*path) return;
    const QString target = QString::fromLocal8Bit(path);
    CMainFrame* frame = frame_.get();
    auto* conn = new QMetaObject::Connection;
    *conn = QObject::connect(frame->View(), &CChimkoView::bandPainted, frame, [frame, target, conn] {
        QObject::disconnect(*conn);
        delete conn;
        QTimer::singleShot(1200, frame, [frame, target] { frame->grab().save(target, "PNG"); });
    });
}

int CChimkoApp::Run(QApplication& app) {
    platform::RouteTerminationSignalsToQuit();
    // Closing the last window, a signal and the end of the session all leave the
    // event loop; the frame (and with it the view, which writes the files) is
    // destroyed right after.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] {
        platform::SetUnattended();
        QCoreApplication::exit(0);
    });
    // A signal that came while a question of the start-up was open has ended
    // that question; the program ends without entering the event loop.
    int rc = platform::Unattended() ? 0 : app.exec();
    trayWaiter_.reset();
    tray_.reset();
    frame_.reset();
    return rc;
}

}  // namespace chimko
