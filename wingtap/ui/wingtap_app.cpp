#include "wingtap/ui/wingtap_app.h"

#include <unistd.h>
#include <QApplication>
#include <ctime>

#include "platform/launch.h"
#include "platform/qt/deferred_style_icons.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/unix_signals.h"
#include "platform/unattended.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/engine/send_journal.h"
#include "wingtap/store/send_info_format.h"
#include "wingtap/ui/about_dlg.h"
#include "wingtap/ui/main_frame.h"
#include "wingtap/ui/wingtap_view.h"

namespace wingtap {

CWingtapApp::CWingtapApp() : prompt_(QString::fromUtf8(kSenderExeName)) {}

CWingtapApp::~CWingtapApp() { ExitInstance(); }

void CWingtapApp::InitInstance(const std::string& exePath, const std::string& commandLine) {
    // Before the fonts: a new application style starts the class fonts afresh.
    platform::DeferStyleIconsUntilUsed();
    platform::UseTemplateFontEverywhere();
    QApplication::setWindowIcon(WingtapIcon());
    doc_ = std::make_unique<CWingtapDoc>(exePath, commandLine);
    const CommandLineRequest request = ApplyCommandLine(*doc_);
    // Relative paths (a body text file or an attachment named without a
    // folder, as Chimko names the body when its whole path is too long for
    // the form) lie in the data folder, as those of the command line do.
    // Where the folder cannot be entered they lie where the program was started from.
    [[maybe_unused]] const int entered = ::chdir(doc_->DataFolder().c_str());
    platform::SetDeferredReportFile(ExitReportPath());
    // A run that sends and ends by itself (as for the mail a bell hands
    // over) keeps what an earlier run reported for a start with a person,
    // and from here on every message is reported instead of waiting at a
    // box: the files' problems that the frame shows, the send's failures,
    // the exit writes. A start with a person shows the earlier report once.
    const bool unattended = unattendedRun_ = UnattendedRun(request);
    std::string earlier;
    if (unattended) {
        platform::SetUnattended();
    } else {
        earlier = platform::TakeDeferredReport(ExitReportPath());
    }
    if (unattended && request.sendOnGiven && !request.sendOn) {
        const std::string path = request.sendInfoTooLong        ? std::string("/sendinf= のパス")
                                 : request.sendInfoPath.empty() ? std::string("送信情報ファイル")
                                                                : request.sendInfoPath;
        platform::ReportUnattended(kSenderExeName, request.sendInfoTooLong
                                                       ? path + "が " + std::to_string(kSendInfoPathMax) +
                                                             " バイトを超えるため、送信しませんでした。"
                                                       : path + " が見つからないため、送信しませんでした。");
    }
    // A group send that a kill or a crash cut short gets its log entries now.
    const std::string recovered =
        RecoveryNote(RecoverInterruptedSends(doc_->DataFolder(), std::time(nullptr)));
    if (!recovered.empty()) doc_->startupNotes.push_back(recovered);
    frame_ = std::make_unique<CMainFrame>(*doc_, prompt_);
    // What the last exit of a /quit or a signal could not write, shown once
    // (a signal that ends the box puts it on standard error only).
    if (!earlier.empty()) {
        const platform::DeferredReportFilePaused notKeptAgain;
        prompt_.Show(platform::DeferredReportText(earlier), platform::PromptButtons::Ok,
                     platform::PromptIcon::Warning);
    }
    frame_->View()->OnInitialUpdate();
    // Chimko starts the sender minimised for an alarm mail. The window has a
    // fixed size, so a maximised start shows it normally.
    if (platform::StartupShowMode() == platform::ShowMode::Minimized) {
        frame_->showMinimized();
    } else {
        frame_->show();
    }
}

int CWingtapApp::Run(QApplication& app) {
    platform::RouteTerminationSignalsToQuit();
    // Closing the window, a signal and the end of the session all leave the
    // event loop; the exit writes follow.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] {
        platform::SetUnattended();
        QCoreApplication::exit(0);
    });
    // A signal that a box of the start-up took ended the program already
    // (the run was not unattended until then).
    const bool endedDuringStart = platform::Unattended() && !unattendedRun_;
    const int rc = endedDuringStart ? 0 : app.exec();
    ExitInstance();
    return rc;
}

std::string CWingtapApp::ExitReportPath() const { return doc_->DataFolder() + "Wingtap-exit-messages.txt"; }

void CWingtapApp::ExitInstance() {
    if (frame_) {
        frame_->View()->StoreWindowPosition();
        // The form's timer stops and a send still running finishes its mail.
        frame_.reset();
    }
    if (doc_) {
        // Started to end by itself (/quit, as for a mail a bell hands over):
        // a write that fails is reported, not asked about.
        if (doc_->commandLine.quitAfter) platform::SetUnattended();
        const ExitWrites written = doc_->SaveOnExit();
        platform::ShowStatus(prompt_, written.sender);
        platform::ShowStatus(prompt_, written.options);
        doc_.reset();
    }
}

}  // namespace wingtap
