// CWingtapView: the send form (dialog 101) inside the main window. It holds
// the form's strings, its buttons' commands, the send action, and the
// one-second timer that drives the automatic sequence of the command line
// (CAutoSequence: which step comes when; the view carries out each step).
//
// The send runs on a worker thread (CSendAction::Run); its progress comes back
// to this thread through queued calls, so the window repaints, moves and
// answers while a mail goes out. A timer tick that arrives during a send does
// nothing. CancelSendAndWait() stops a running send before its next mail and
// waits (in a local event loop) for the mail in progress to end; a mail is
// never cut in half.
//
// A run started to send and end by itself ("/sendon" with "/quit" and no
// start switch, as Chimko starts it for an alarm mail) has nobody to answer a
// box: every message of the form (a session's receive failure, a send refused
// for a value too long, what the start-up found in the files) goes to
// platform::ReportUnattended instead (standard error, and the report that the
// next start with a person shows), a file chooser is cancelled, and the
// sequence runs on to the close.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/launch.h"
#include "platform/prompt_texts.h"
#include "wingtap/engine/auto_sequence.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/send_info.h"
#include "wingtap/store/wingtap_doc.h"
#include "wingtap/ui/commands.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace wingtap {

// Fixed texts of the form.
inline constexpr const auto& kTimerFailedText = platform::kTimerStartFailedText;
extern const char kFileMissingText[];  // "指定ファイルが存在しません。"
using platform::kCannotOpenText;

// A run that nobody watches: "/sendon" and "/quit" without a start switch
// (a start switch opens a dialog for a person to work in).
bool UnattendedRun(const CommandLineRequest& request);

// An argument text that the launcher splits back into exactly the one word
// path: double quotes around it, with '"', '\', '$' and '`' escaped.
std::string QuotedArgument(const std::string& path);

class CWingtapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthDu = 313;
    static constexpr int kHeightDu = 120;
    static constexpr int kTickMs = 1000;

    CWingtapView(CWingtapDoc& doc, platform::IPrompt& prompt, QWidget* parent = nullptr);
    ~CWingtapView() override;

    // Form start-up: moves the main window to the options' position, clears
    // the form, reads the send-info file, starts the automatic sequence from
    // the command line's requests (the send button disabled when a send is
    // armed), and starts the one-second timer.
    void OnInitialUpdate();

    // One tick of the one-second timer: the step the sequence asks for (public
    // so tests can drive it).
    void OnTimer();

    // The form's commands: 1006, 1008, 1009, 1010-1013 and 32777.
    void OnCommand(WingtapCommand id);

    // Controls to form strings with the length and character checks (a
    // failure shows its message and returns false); form strings to controls.
    // A field the user did not edit since ShowForm keeps its bytes as they
    // were (as the send-info file gave them); an edited one is converted.
    bool ReadForm();
    void ShowForm();

    SendForm& Form() { return form_; }

    // The run has nobody watching (see above); decided from the command line
    // when the form starts.
    bool Unattended() const { return unattended_; }

    // The automatic sequence; the frame reports the end of its start steps.
    CAutoSequence& Sequence() { return sequence_; }
    const CAutoSequence& Sequence() const { return sequence_; }

    // A send action is running on the worker thread.
    bool Sending() const { return sequence_.SendActionRunning(); }
    // Asks the running action to stop before its next mail and waits, with the
    // events going on, until it has ended. Returns at once when none runs.
    void CancelSendAndWait();

    // Puts the main window's position into the options (its restored
    // position when it is minimised).
    void StoreWindowPosition();

    // Opens a text file for viewing or editing: in the options' text editor
    // when that names an existing file (the path as its one argument), else
    // with the program associated with the file. "オープンできません。" when
    // nothing could be started.
    void OpenWithEditorOrAssociation(const std::string& path);

    // Stand-ins for tests.
    void SetShellOpener(platform::IShellOpener* shell) { shell_ = shell; }
    void SetTimeLimits(const platform::TcpTimeLimits& limits) { limits_ = limits; }
    QTimer& Timer() { return timer_; }

    // Controls, for the tests.
    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* AddressEdit() const { return addressEdit_; }
    QLineEdit* TitleEdit() const { return titleEdit_; }
    QLineEdit* TextFileEdit() const { return textFileEdit_; }
    QLineEdit* AttachFileEdit() const { return attachFileEdit_; }
    QLineEdit* StatusEdit() const { return statusEdit_; }
    QLabel* ProgressLabel() const { return progress_; }
    QPushButton* SendButton() const { return sendButton_; }

signals:
    // A command for the main frame (the start modes' dialogs, the close request).
    void frameCommand(wingtap::WingtapCommand id);
    // A send action has ended (its report shown and its records written).
    void sendFinished();
    // A progress report was shown (member of members).
    void sendProgress(int member, int members);

private:
    void CreateControls();
    void OnSend();
    void OnSendFinished(const SendActionReport& report);
    void FinishSendAction();
    void OnChooseFromMainBook();
    void OnChooseFromGroupBook();
    void OnChooseTextFile();
    void OnChooseAttachment();
    void OnOpenTextFile();
    void OnOpenAttachment();
    void OpenDocument(const std::string& path);
    void ShowStatus();
    // The prompt for the form's messages and choosers: the window's own, or
    // in an unattended run one that reports and answers for nobody.
    platform::IPrompt& Prompt();

    CWingtapDoc& doc_;
    platform::IPrompt& prompt_;
    std::unique_ptr<platform::IPrompt> reporter_;
    bool unattended_ = false;
    platform::IShellOpener* shell_;
    platform::TcpTimeLimits limits_;
    QTimer timer_;
    CAutoSequence sequence_;
    SendForm form_;
    std::string statusText_;  // Shift-JIS
    // What ShowForm put into the five edits (in the order of kFormFields): the
    // edit's text and the bytes it was made from, which the field takes back
    // while the edit holds that text.
    struct ShownField {
        QString text;
        std::string bytes;  // Shift-JIS
    };
    std::array<ShownField, 5> shown_;

    std::shared_ptr<CSendAction> action_;
    std::thread worker_;
    std::unique_ptr<std::ofstream> transcript_;

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QLineEdit* textFileEdit_ = nullptr;
    QLineEdit* attachFileEdit_ = nullptr;
    QLineEdit* statusEdit_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* sendButton_ = nullptr;
};

}  // namespace wingtap
