// The alarm mail hand-off: Chimko speaks no mail protocol. It writes the mail's
// body into wtp_NNN.txt in its own data folder, writes the send-info file of
// the bell into the data folder of the mail sender (its folder, or the user's
// data folder when that one is read-only: where the sender looks for it, see
// common/data_folder.h), and starts the mail sender Wingtap from its folder;
// Wingtap reads both, sends and closes.
//
// Every value of the send-info file fits the field of Wingtap's send form that
// it fills (wingtap/store/send_info_format.h: 127 bytes for the name, 255 for
// the others), since a longer one refuses the send; the setting's fields are
// no longer than that. The body file's path is where a long folder shows:
// "TextFile=" names the mail text file by its whole path whenever Shift-JIS
// holds that path in 255 bytes, which is what every version of Wingtap reads.
// Otherwise (a data folder of 245 bytes or more, or one that Shift-JIS cannot
// name) it names the file by its path relative to the sender's data folder:
// just "wtp_NNN.txt" when the two folders are one (the sender installed beside
// Chimko), "../..." otherwise. Wingtap works in its data folder, so it finds
// the file there; the file itself stays in Chimko's data folder. A newer
// Chimko thus writes the files an older Wingtap reads wherever that one could
// send at all. When even the relative path does not fit (a data folder that
// long below the folders it shares with the sender's), the hand-off fails
// with a message before anything is written.
//
// Text fields of the job are Shift-JIS, like the setting fields they come
// from; the folders are file-system paths.
//
// Who shows an error: the caller. Nothing in this file shows anything or
// asks anyone; every function returns its failure. WriteMailFiles returns a
// MailWriteResult with the message; the two steps (SendAlarmMail,
// SendMailTest) return a MailStepResult, whose caller shows its status when
// that failed (plainly, with an OK button) and logs its problem when there is
// one.
#pragma once

#include <string>
#include <string_view>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"
#include "common/local_time.h"
#include "common/status.h"
#include "platform/launch.h"
#include "wingtap/store/send_info_format.h"

namespace chimko {

// The most a send-info file may hold: the mail sender's own definition of the
// hand-off (wingtap/store/send_info_format.h). Each bell hands its mail over in
// a send-info file of its own in the sender's data folder (SendInfoFileName),
// so that a second bell of the same minute never rewrites the file before the
// sender started for the first one has read it.
using wingtap::kSendInfoMaxBytes;
// Name of the mail sender's executable: the sender's own
// (wingtap/store/send_info_format.h).
inline constexpr auto& kMailSenderExeName = wingtap::kSenderExeName;
// The mail sender's executable in senderFolder (a file-system folder ending
// with '/'): senderFolder + kMailSenderExeName. The one place that path is built.
std::string SenderExePath(std::string_view senderFolder);

// One hand-off: what is written and started. Zero-terminated Shift-JIS texts.
struct AlarmMailJob {
    char senderArgs[256] = {};  // set by WriteMailFiles: "/sendinf=" + SendInfoFileName(job)
    char senderExe[256] = {};   // set by WriteMailFiles: SenderExePath(senderFolder) in Shift-JIS
                                // (SenderExePath gives the whole path even when it does not fit)
    int settingNo = 0;          // 1..50; 0 = nothing to send
    BellKind kind = BellKind::Main;
    char title[128] = {};
    char message[128] = {};
    char recipientName[128] = {};
    char recipientAddress[256] = {};
    int appendBody = 0;
    int attachEnabled = 0;
    char attachFile[256] = {};
    int sendHeader = 0;
    int sendFooter = 0;
    // File-system paths ending with '/' (of any length and any bytes):
    std::string textFolder;    // Chimko's data folder
    std::string senderFolder;  // folder of the mail sender's executable
    // Where the mail sender keeps its files and reads the send-info file;
    // set by FillMailJob from senderFolder.
    std::string senderDataFolder;
};

// The job of a bell, from that bell's mail fields; textFolder is the data
// folder and senderFolder the option mailSenderFolder taken against the
// program folder (a folder carried over from a Windows installation means the
// program folder, as everywhere else).
AlarmMailJob FillMailJob(const BellInputs& bell);
// The same from a setting record that is not (yet) in the document, as the
// settings dialog holds it; the folders are file-system paths ending with '/'.
// The sender's data folder is the one common::DataFolderFor gives its folder.
AlarmMailJob FillMailJob(const AlarmSetting& s, int settingNo, BellKind kind, std::string_view textFolder,
                         std::string_view senderFolder);

// File name of the additional body text of a bell: "wtptextm_NNN.txt" for a
// main bell, "wtptexts_NNN.txt" for a pre-bell.
std::string AdditionalBodyName(int settingNo, BellKind kind);

// File system paths (UTF-8) of the hand-off files of a job.
std::string MailTextPath(const AlarmMailJob& job);        // textFolder + wtp_NNN.txt
std::string AdditionalBodyPath(const AlarmMailJob& job);  // wtptextm_NNN.txt / wtptexts_NNN.txt
// "WtpSendInf_NNNm.txt" for a main bell, "WtpSendInf_NNNs.txt" for a pre-bell.
std::string SendInfoFileName(const AlarmMailJob& job);
std::string SendInfoPath(const AlarmMailJob& job);  // senderDataFolder + SendInfoFileName

// The "TextFile=" value (Shift-JIS): MailTextPath whole, or relative to the
// sender's data folder where the whole path does not fit (see above). Empty
// when neither fits or Shift-JIS cannot name it.
std::string MailTextFileValue(const AlarmMailJob& job);

// The send-info text, byte for byte: four lines (Name, Address, Title without a
// tag, TextFile), or with an attachment (attachEnabled 1 and a path) the title
// followed by " [本鈴]" / " [予鈴]" and a fifth line "BinFile=<path>".
std::string SendInfoText(const AlarmMailJob& job);

// The mail text: the header (title, message, empty line), the additional body
// text unchanged, the footer with the time stamp, each when its flag is 1.
// additionalBody is used only when appendBody is 1.
std::string MailBodyText(const AlarmMailJob& job, std::string_view additionalBody, time_t now);

enum class MailWriteStatus {
    Written,        // both files written, senderExe and senderArgs set
    NothingToSend,  // settingNo is not 1..50: nothing written
    LineBreak,      // a value of the send-info file holds a CR or LF: nothing written
    ValueTooLong,   // a value would not fit the sender's form field: nothing written
    TooLong,        // the send-info text would be too long for the sender: nothing written
    FileError,      // a file could not be read or written: no send-info file written
};

struct MailWriteResult {
    MailWriteStatus status = MailWriteStatus::Written;
    // UTF-8 message for the user when status is not Written; for a file error
    // it names the file ("... が見つかりませんでした。").
    std::string message;
    bool ok() const { return status == MailWriteStatus::Written; }
};

// Writes the mail text file and then the send-info file, each replaced
// atomically, and fills senderExe and senderArgs. A sender's data folder that
// is not its own folder is created when missing, as the sender itself would.
// The additional body file is read before anything is written, so a missing one
// leaves both files as they were. A value that would break the send-info
// file's lines (a CR or LF in the name, address, title, folder or attachment
// path), a value longer than the sender's form field takes, or a send-info
// text longer than the sender reads makes the hand-off fail before any file
// is touched, with a message that says which.
MailWriteResult WriteMailFiles(AlarmMailJob& job, const common::IClock& clock);

// What a mail step did: the mail step of a bell (SendAlarmMail) or the send
// test of the settings dialog (SendMailTest).
struct MailStepResult {
    // Ran: the files are written and the sender was started; NotEnabled:
    // mail off for this bell, nothing touched; Failed: the job could not be
    // written safely or there is nothing to send (nothing written), or the
    // sender is missing (the files are written); FileError: a file could not
    // be read or written (no send-info file written); a bell ends there.
    ActionOutcome action = ActionOutcome::NotEnabled;
    // Failed when the user is to be told (UTF-8, without an icon): a file
    // error, which names the file ("... が見つかりませんでした。"), and, for
    // the send test that a person started, every other failure too.
    common::Status status;
    // Why a bell's mail was refused before anything was written (a line
    // break, a value or a send-info text too long), for the log: a bell waits
    // for nobody. Empty otherwise, also for a bell whose sender is missing.
    std::string problem;
};
// The result of the mail step of a bell, by its former name.
using AlarmMailResult = MailStepResult;

// The mail step of a bell: writes the files of the bell (FillMailJob) and
// starts the sender minimized with "/sendinf=<the bell's send-info file>
// /sendon /quit", without waiting for it.
MailStepResult SendAlarmMail(const BellInputs& bell, platform::IShellOpener& shell,
                             const common::IClock& clock);

// The send test of the settings dialog: writes the files of the job and starts
// the sender visibly with "/sendinf=<send-info file>" alone, so that its form
// opens filled and the user sends by hand. Ran when the sender was started;
// otherwise status holds the text to show in an OK box: the sender missing
// ("Wingtap が「<folder>」に存在しません。"), nothing to send, a file error, or a
// value that cannot be handed over. problem stays empty.
MailStepResult SendMailTest(AlarmMailJob& job, platform::IShellOpener& shell, const common::IClock& clock);

}  // namespace chimko
