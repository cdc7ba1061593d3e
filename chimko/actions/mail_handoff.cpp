/*
 * Hands a bell's mail to a separate sender program through two files: the body text, and a
 * send-info file that names recipient, title and body file. FillMailJob copies one bell's fields
 * and the folders into a job. WriteMailFiles checks the job, writes both files and fills in the
 * sender's arguments, so it has to succeed before the program is started. SendAlarmMail does all
 * this for a ringing bell and returns an outcome, while SendMailTest works on a job from its
 * caller and returns a message to show. The file contents are Shift-JIS; the paths used to open
 * files are UTF-8.
 */
#include "chimko/actions/mail_handoff.h"

#include <cstdio>

#include "chimko/store/bell_fields.h"
#include "chimko/store/chimko_doc.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

namespace {

// "/sendon /quit": send without a user, then close.
std::string SendAndQuitArgs() {
    return std::string(wingtap::kSendOnSwitch) + " " + std::string(wingtap::kQuitSwitch);
}

// Folder and name are joined without a separator, so the folder must end with one. nameFormat must
// take exactly one int.
std::string Path(std::string_view sjisFolder, const char* nameFormat, int settingNo) {
    char name[64];
    std::snprintf(name, sizeof name, nameFormat, settingNo);
    return common::SjisToUtf8Lossy(sjisFolder) + name;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// WriteMailFiles and SendInfoText both ask here, so the attachment name is checked for line breaks
// exactly when it will be written.
bool WithAttachment(const AlarmMailJob& job) {
    return job.attachEnabled == 1 && !common::FieldText(job.attachFile).empty();
}

// The bell tag of the title in the send-info file, in Shift-JIS.
const std::string& BellTag(BellKind kind) {
    static const std::string mainTag = common::Utf8ToSjisLossy("[本鈴]");
    static const std::string preTag = common::Utf8ToSjisLossy("[予鈴]");
    return kind == BellKind::Pre ? preTag : mainTag;
}

}  // namespace

AlarmMailJob FillMailJob(const AlarmSetting& s, int settingNo, BellKind kind, std::string_view textFolder,
                         std::string_view senderFolder) {
    AlarmMailJob job;
    // A number outside the range returns the job with its defaults, before any field is copied.
    if (settingNo < 1 || settingNo > kSettingCount) return job;
    job.settingNo = settingNo;
    job.kind = kind;
    common::CopyFieldText(job.title, s.title);
    const ConstBellFields f = FieldsOf(s, kind);
    common::CopyFieldText(job.message, f.message);
    common::CopyFieldText(job.recipientName, f.mailTo);
    common::CopyFieldText(job.recipientAddress, f.mailAddress);
    job.appendBody = f.mailAppendBody;
    job.attachEnabled = f.mailAttachEnabled;
    common::CopyFieldText(job.attachFile, f.mailAttachFile);
    job.sendHeader = f.mailHeader;
    job.sendFooter = f.mailFooter;
    common::SetFieldText(job.textFolder, textFolder);
    common::SetFieldText(job.senderFolder, senderFolder);
    // Derived from the field just stored, not from the parameter, so it follows the folder text
    // that the job really holds.
    job.senderDataFolder =
        common::DataFolderFor(common::SjisToUtf8Lossy(common::FieldText(job.senderFolder)));
    return job;
}

AlarmMailJob FillMailJob(const CChimkoDoc& doc, int settingNo, BellKind kind) {
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return AlarmMailJob{};
    const std::string senderFolder =
        PathFromField(common::FieldText(doc.options.mailSenderFolder), doc.ProgramFolder());
    // This conversion can lose characters. SendAlarmMail therefore tests that the folder converts
    // exactly before it calls this function.
    return FillMailJob(*s, settingNo, kind, common::FieldText(doc.dataFolder),
                       common::Utf8ToSjisLossy(senderFolder));
}

std::string MailTextPath(const AlarmMailJob& job) {
    // The name depends on the setting alone: both bells of setting 7 use "wtp_007.txt", and a
    // later write replaces the earlier body.
    return Path(common::FieldText(job.textFolder), "wtp_%03d.txt", job.settingNo);
}

std::string AdditionalBodyName(int settingNo, BellKind kind) {
    char name[64];
    // Unlike the main body file, this one differs by bell: setting 7 reads "wtptexts_007.txt" for
    // the pre-bell and "wtptextm_007.txt" for the main bell.
    std::snprintf(name, sizeof name, kind == BellKind::Pre ? "wtptexts_%03d.txt" : "wtptextm_%03d.txt",
                  settingNo);
    return name;
}

std::string AdditionalBodyPath(const AlarmMailJob& job) {
    return common::SjisToUtf8Lossy(common::FieldText(job.textFolder)) +
           AdditionalBodyName(job.settingNo, job.kind);
}

std::string SendInfoFileName(const AlarmMailJob& job) {
    char name[64];
    // The format must take the setting number first and the bell letter second. The same name goes
    // into the sender's arguments, so both have to come from this function.
    std::snprintf(name, sizeof name, wingtap::kSendInfoBellFileFormat, job.settingNo,
                  job.kind == BellKind::Pre ? 's' : 'm');
    return name;
}

std::string SendInfoPath(const AlarmMailJob& job) { return job.senderDataFolder + SendInfoFileName(job); }

std::string SenderExePath(const AlarmMailJob& job) {
    return common::SjisToUtf8Lossy(common::FieldText(job.senderFolder)) + kMailSenderExeName;
}

std::string SendInfoText(const AlarmMailJob& job) {
    char textFile[32];
    // The line end is part of this text, so the text file line gets no separate "\r\n" below.
    std::snprintf(textFile, sizeof textFile, "wtp_%03d.txt\r\n", job.settingNo);
    // Each key but the last is followed by one blank, which the reader skips.
    std::string t(wingtap::kSendInfoNameKey);
    t += ' ';
    t += common::FieldText(job.recipientName);
    t += "\r\n";
    t += wingtap::kSendInfoAddressKey;
    t += ' ';
    t += common::FieldText(job.recipientAddress);
    t += "\r\n";
    t += wingtap::kSendInfoTitleKey;
    t += ' ';
    t += common::FieldText(job.title);
    const bool attach = WithAttachment(job);
    // The title carries the bell tag only when a file is attached; without one the title line is
    // the same for both bells.
    if (attach) {
        t += ' ';
        t += BellTag(job.kind);
    }
    t += "\r\n";
    t += wingtap::kSendInfoTextFileKey;
    t += ' ';
    t += common::FieldText(job.textFolder);
    t += textFile;
    if (attach) {
        t += wingtap::kSendInfoBinFileKey;
        t += common::FieldText(job.attachFile);
        t += "\r\n";
    }
    return t;
}

std::string MailBodyText(const AlarmMailJob& job, std::string_view additionalBody, time_t now) {
    std::string body;
    if (job.sendHeader == 1) {
        body += common::FieldText(job.title);
        body += "\r\n";
        body += common::FieldText(job.message);
        body += "\r\n\r\n";
    }
    // The three parts are switched independently, and with all of them off the body is empty. The
    // additional text is appended byte for byte, without conversion.
    if (job.appendBody == 1) body += additionalBody;
    if (job.sendFooter == 1) {
        const std::tm tm = common::LocalTm(now);
        char stamp[64];
        // strftime returns 0 when the result does not fit, and the buffer's content is then
        // unspecified; the footer gets an empty stamp instead.
        if (std::strftime(stamp, sizeof stamp, "%Y年%m月%d日 %H時%M分", &tm) == 0) stamp[0] = '\0';
        body +=
            common::Utf8ToSjisLossy(std::string("\r\n\r\n-- Chimko ウィングタップ [ ") + stamp + " ] --\r\n");
    }
    return body;
}

// All checks of the job run before a file is touched. Each failure sets both a status and a
// message, and senderExe and senderArgs are filled in only after both files are written.
MailWriteResult WriteMailFiles(AlarmMailJob& job, const common::IClock& clock) {
    MailWriteResult result;
    if (job.settingNo < 1 || job.settingNo > kSettingCount) {
        result.status = MailWriteStatus::NothingToSend;
        result.message = "送信するアラーム設定がありません。";
        return result;
    }
    // The sender reads the send-info file line by line: a line break inside a
    // value would end the value early and start a line of its own.
    const bool attach = WithAttachment(job);
    if (HasLineBreak(common::FieldText(job.recipientName)) ||
        HasLineBreak(common::FieldText(job.recipientAddress)) || HasLineBreak(common::FieldText(job.title)) ||
        HasLineBreak(common::FieldText(job.textFolder)) ||
        (attach && HasLineBreak(common::FieldText(job.attachFile)))) {
        result.status = MailWriteStatus::LineBreak;
        result.message =
            "送信先、件名、添付ファイル名またはフォルダ名に改行が含まれているため、メールを渡せません。";
        return result;
    }
    // Built once, so the text that is measured here is the very text written below.
    const std::string info = SendInfoText(job);
    if (info.size() > kSendInfoMaxBytes) {
        // The sender would ignore the file and silently send nothing.
        result.status = MailWriteStatus::TooLong;
        result.message =
            "送信情報が長すぎるため (" + std::to_string(info.size()) + " バイト)、Wingtap に渡せません。";
        return result;
    }

    common::FileError err;
    std::string additional;
    // The additional file is read only when the bell asks for it. If it cannot be read, the mail
    // ends here rather than going out without that part.
    if (job.appendBody == 1 && !common::ReadFileBytes(AdditionalBodyPath(job), additional, &err)) {
        result.status = MailWriteStatus::FileError;
        result.message = common::FileErrorMessage(err);
        return result;
    }
    const std::string body = MailBodyText(job, additional, clock.Now());
    // The sender's own folder is never made: a missing one is reported below.
    if (job.senderDataFolder != common::SjisToUtf8Lossy(common::FieldText(job.senderFolder)))
        common::EnsureDataFolder(job.senderDataFolder);
    // The body goes first because the send-info file refers to it: if the body cannot be written,
    // the second write is not tried. If only the second fails, the new body file stays.
    if (!common::AtomicWriteFile(MailTextPath(job), body, &err) ||
        !common::AtomicWriteFile(SendInfoPath(job), info, &err)) {
        result.status = MailWriteStatus::FileError;
        result.message = common::FileErrorMessage(err);
        return result;
    }
    common::SetFieldText(job.senderExe,
                         std::string(common::FieldText(job.senderFolder)) + kMailSenderExeName);
    common::SetFieldText(job.senderArgs, std::string(wingtap::kSendInfoSwitch) + SendInfoFileName(job));
    return result;
}

AlarmMailResult SendAlarmMail(const CChimkoDoc& doc, platform::IShellOpener& shell,
                              const common::IClock& clock, int settingNo, BellKind kind) {
    AlarmMailResult result;
    const AlarmSetting* s = doc.Setting(settingNo);
    // A bell without mail returns the untouched result, so nothing is written or started.
    if (s == nullptr || FieldsOf(*s, kind).mailEnabled != 1) return result;

    // Both folders travel as Shift-JIS text (in the send-info file and in the
    // job); a folder that Shift-JIS cannot name exactly would send the files
    // elsewhere, so nothing is written then.
    const std::string senderFolder =
        PathFromField(common::FieldText(doc.options.mailSenderFolder), doc.ProgramFolder());
    // An empty dataFolder field is how the document marks a folder that Shift-JIS cannot hold, so
    // both folders are tested for the same condition.
    if (common::FieldText(doc.dataFolder).empty() || !common::Utf8ToSjis(senderFolder).ok) {
        result.action = ActionOutcome::Failed;
        return result;
    }
    AlarmMailJob job = FillMailJob(doc, settingNo, kind);
    const MailWriteResult written = WriteMailFiles(job, clock);
    // Only a file error carries its message back to the caller, and RunRing ends the bell on this
    // outcome. Rejected text and a missing program end as Failed, after which the bell goes on.
    if (written.status == MailWriteStatus::FileError) {
        result.action = ActionOutcome::FileError;
        result.status = common::Status::Failure(written.message, common::Severity::Plain);
        return result;
    }
    // The outcome for both exits below; it is replaced once the sender has been started.
    result.action = ActionOutcome::Failed;
    if (!written.ok()) return result;

    const std::string exe = SenderExePath(job);
    if (!common::FileExists(exe)) return result;
    // The added switches let the sender work without a user; SendMailTest leaves them out and
    // opens a normal window.
    const std::string args = std::string(common::FieldText(job.senderArgs)) + " " + SendAndQuitArgs();
    shell.Open(exe, args, platform::ShowMode::Minimized);  // the sender logs its own outcome
    // Ran means that the start was requested, not that the mail was delivered.
    result.action = ActionOutcome::Ran;
    return result;
}

// The job comes filled from the caller, and the bell's mailEnabled is not consulted. started
// becomes true only after the launch call; both earlier exits return a message instead.
MailTestResult SendMailTest(AlarmMailJob& job, platform::IShellOpener& shell, const common::IClock& clock) {
    MailTestResult result;
    const MailWriteResult written = WriteMailFiles(job, clock);
    if (!written.ok()) {
        result.message = written.message;
        return result;
    }
    const std::string exe = SenderExePath(job);
    if (!common::FileExists(exe)) {
        result.message = std::string(kMailSenderExeName) + " が「" +
                         common::SjisToUtf8Lossy(common::FieldText(job.senderFolder)) + "」に存在しません。";
        return result;
    }
    shell.Open(exe, common::SjisToUtf8Lossy(common::FieldText(job.senderArgs)), platform::ShowMode::Normal);
    result.started = true;
    return result;
}

}  // namespace chimko
