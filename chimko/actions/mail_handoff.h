// The alarm mail hand-off: Chimko speaks no mail protocol. It writes the mail's
// body into wtp_NNN.txt in its own data folder, writes the send-info file
// send-info file of the bell into the data folder of the mail sender (its folder, or the
// user's data folder when that one is read-only: where the sender looks for it,
// see common/data_folder.h), and starts the mail sender Wingtap from its folder;
// Wingtap reads both, sends and closes.
//
// Text fields of the job are Shift-JIS, like the setting fields they come from;
// file system paths are made from them by the UTF-8 conversion of the document.
#pragma once

#include <string>
#include <string_view>

#include "chimko/actions/action_result.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"
#include "common/local_time.h"
#include "common/status.h"
#include "platform/launch.h"
#include "wingtap/store/send_info_format.h"

namespace chimko {

class CChimkoDoc;

// The most a send-info file may hold: the mail sender's own definition of the
// hand-off (wingtap/store/send_info_format.h). Each bell hands its mail over in
// a send-info file of its own in the sender's data folder (SendInfoFileName),
// so that a second bell of the same minute never rewrites the file before the
// sender started for the first one has read it.
using wingtap::kSendInfoMaxBytes;
// Name of the mail sender's executable.
constexpr char kMailSenderExeName[] = "Wingtap";

// One hand-off: what is written and started. Zero-terminated Shift-JIS texts.
struct AlarmMailJob {
    char senderArgs[256] = {};  // set by WriteMailFiles: "/sendinf=" + SendInfoFileName(job)
    char senderExe[256] = {};   // set by WriteMailFiles: senderFolder + "Wingtap" (SenderExePath
                                // gives the whole path even when a long folder does not fit)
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
    char textFolder[256] = {};    // Chimko's data folder, ending with '/'
    char senderFolder[256] = {};  // folder of the mail sender's executable, ending with '/'
    // Where the mail sender keeps its files and reads the send-info file
    // (file-system path ending with '/'); set by FillMailJob from senderFolder.
    std::string senderDataFolder;
};

// The job of the bell of the given kind of setting settingNo, from that
// bell's mail fields; textFolder is the data folder and
// senderFolder the option mailSenderFolder taken against the program folder (a
// folder carried over from a Windows installation means the program folder, as
// everywhere else). settingNo stays 0 for a number outside 1..50.
AlarmMailJob FillMailJob(const CChimkoDoc& doc, int settingNo, BellKind kind);
// The same from a setting record that is not (yet) in the document, as the
// settings dialog holds it; the folders are Shift-JIS texts ending with '/'.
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
std::string SendInfoPath(const AlarmMailJob& job);   // senderDataFolder + SendInfoFileName
std::string SenderExePath(const AlarmMailJob& job);  // senderFolder + Wingtap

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
// leaves both files as they were. A value that would break the send-info file's lines (a CR or LF in the
// name, address, title, folder or attachment path) or a send-info text longer
// than the sender reads makes the hand-off fail before any file is touched.
MailWriteResult WriteMailFiles(AlarmMailJob& job, const common::IClock& clock);

// What the mail step of a bell did.
struct AlarmMailResult {
    // Ran: handed off; NotEnabled: mail off for this bell, nothing touched;
    // Failed: the sender is missing (the files are written) or the job could
    // not be written safely (nothing written); FileError: a file error, status
    // tells which; the caller shows it and the bell ends.
    ActionOutcome action = ActionOutcome::NotEnabled;
    // Failed only with FileError: the message names the file (shown plainly,
    // without an icon).
    common::Status status;
};

// The mail step of a bell: writes the files of the bell of the given kind of
// setting settingNo and starts the sender minimized with
// "/sendinf=<the bell's send-info file> /sendon /quit", without waiting for it.
AlarmMailResult SendAlarmMail(const CChimkoDoc& doc, platform::IShellOpener& shell,
                              const common::IClock& clock, int settingNo, BellKind kind);

// The send test of the settings dialog: writes the files of the job and starts
// the sender visibly with "/sendinf=<send-info file>" alone, so that its form
// opens filled and the user sends by hand. message is empty when the sender
// was started, else the text to show in an OK box (UTF-8): the sender missing
// ("Wingtap が「<folder>」に存在しません。"), a file error, or a value that
// cannot be handed over.
struct MailTestResult {
    bool started = false;
    std::string message;
};
MailTestResult SendMailTest(AlarmMailJob& job, platform::IShellOpener& shell, const common::IClock& clock);

}  // namespace chimko
