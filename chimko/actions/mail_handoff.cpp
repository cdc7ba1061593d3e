/*
 * Hands a bell's mail to the Wingtap program through two files: the mail text, and a send-info
 * file that names recipient, title, text file and attachment. FillMailJob copies one bell's fields
 * into a job, WriteMailFiles checks the job, writes both files and fills in the sender's path and
 * arguments, and the caller then opens the program. SendAlarmMail does this unattended for a
 * ringing bell, SendMailTest with a normal window for a job it is given. Both go through
 * WriteMailFiles, so the same limits apply to each.
 */
#include "chimko/actions/mail_handoff.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "chimko/store/bell_fields.h"
#include "chimko/store/path_fields.h"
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

// The number is padded to three digits, so setting 7 gives "wtp_007.txt". The name does not carry
// the bell kind: the main bell and the pre-bell of a setting replace the same text file.
std::string MailTextName(int settingNo) {
    char name[64];
    std::snprintf(name, sizeof name, "wtp_%03d.txt", settingNo);
    return name;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The Shift-JIS text of a file-system path, when it names exactly that path
// in at most kSendInfoValueMax bytes.
std::optional<std::string> SjisPathValue(const std::string& path) {
    common::SjisResult r = common::Utf8ToSjis(path);
    // The limit applies to the converted bytes, since those are what the send-info file holds. A
    // common kanji takes three bytes in UTF-8 but two in Shift-JIS.
    if (!r.ok || r.text.size() > wingtap::kSendInfoValueMax) return std::nullopt;
    return std::move(r.text);
}

// path without its trailing '/', resolved as far as it exists (symbolic
// links and "." and ".." steps), so that a relative path between two such
// paths leads where the system will go.
std::filesystem::path Resolved(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    // When the file system cannot resolve the path, "." and ".." are still removed, but by text
    // alone, without following symbolic links.
    return ec ? std::filesystem::path(path).lexically_normal() : p;
}

// An enabled attachment without a file name counts as none. SendInfoText and WriteMailFiles both
// ask here, so the checks cover the same title and attachment that get written.
bool WithAttachment(const AlarmMailJob& job) {
    return job.attachEnabled == 1 && !common::FieldText(job.attachFile).empty();
}

// The bell tag of the title in the send-info file, in Shift-JIS.
const std::string& BellTag(BellKind kind) {
    static const std::string mainTag = common::Utf8ToSjisLossy("[本鈴]");
    static const std::string preTag = common::Utf8ToSjisLossy("[予鈴]");
    return kind == BellKind::Pre ? preTag : mainTag;
}

// The title with a blank and the bell tag, as a mail with an attachment has it.
std::string TaggedTitle(const AlarmMailJob& job) {
    return std::string(common::FieldText(job.title)) + ' ' + BellTag(job.kind);
}

}  // namespace

// The kind selects which group of the setting's fields is copied, while the title is shared by
// both bells. A number outside 1..50 returns the job before any field is filled.
AlarmMailJob FillMailJob(const AlarmSetting& s, int settingNo, BellKind kind, std::string_view textFolder,
                         std::string_view senderFolder) {
    AlarmMailJob job;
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
    job.textFolder = textFolder;
    job.senderFolder = senderFolder;
    // The send-info file is written to this folder, and a relative mail text path starts from it.
    job.senderDataFolder = common::DataFolderFor(job.senderFolder);
    return job;
}

AlarmMailJob FillMailJob(const BellInputs& bell) {
    // The sender folder may be stored as a relative path; PathFromField is given the program
    // folder as its base.
    const std::string senderFolder =
        PathFromField(common::FieldText(bell.options.mailSenderFolder), bell.folders.programFolder);
    return FillMailJob(bell.setting, bell.settingNo, bell.kind, bell.folders.dataFolder, senderFolder);
}

// Plain concatenation, so textFolder must end with its separator. The same holds for the other
// folders that are joined to names here.
std::string MailTextPath(const AlarmMailJob& job) { return job.textFolder + MailTextName(job.settingNo); }

// Prefers the full path and falls back to a relative one, which can avoid a folder name that
// Shift-JIS cannot hold or a path that is too long. With the text in /a/b/ and the sender's data
// in /a/c/, the fallback is "../b/wtp_007.txt". An empty result means neither form fits, and
// WriteMailFiles then refuses the job.
std::string MailTextFileValue(const AlarmMailJob& job) {
    const std::string whole = MailTextPath(job);
    if (std::optional<std::string> v = SjisPathValue(whole)) return *v;
    // Relative to the folder Wingtap works in, its data folder.
    const std::filesystem::path relative = (Resolved(job.textFolder) / MailTextName(job.settingNo))
                                               .lexically_relative(Resolved(job.senderDataFolder));
    // lexically_relative gives an empty path when no relative route exists, for instance between
    // an absolute and a relative path.
    if (relative.empty()) return {};
    return SjisPathValue(relative.string()).value_or(std::string());
}

// Setting 7 gives "wtptexts_007.txt" for the pre-bell and "wtptextm_007.txt" for the main bell, so
// each bell has its own additional text.
std::string AdditionalBodyName(int settingNo, BellKind kind) {
    char name[64];
    std::snprintf(name, sizeof name, kind == BellKind::Pre ? "wtptexts_%03d.txt" : "wtptextm_%03d.txt",
                  settingNo);
    return name;
}

std::string AdditionalBodyPath(const AlarmMailJob& job) {
    return job.textFolder + AdditionalBodyName(job.settingNo, job.kind);
}

std::string SendInfoFileName(const AlarmMailJob& job) {
    char name[64];
    // The format must take the setting number and then one character, in that order. That letter
    // keeps the two bells of a setting in separate send-info files.
    std::snprintf(name, sizeof name, wingtap::kSendInfoBellFileFormat, job.settingNo,
                  job.kind == BellKind::Pre ? 's' : 'm');
    return name;
}

std::string SendInfoPath(const AlarmMailJob& job) { return job.senderDataFolder + SendInfoFileName(job); }

std::string SenderExePath(std::string_view senderFolder) {
    return std::string(senderFolder) + kMailSenderExeName;
}

// Writes one key and value per line, each ended by CR LF, with the attachment line only when there
// is an attachment. Values go in unchecked, so WriteMailFiles must have ruled out line breaks
// before it calls this.
std::string SendInfoText(const AlarmMailJob& job) {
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
    const bool attach = WithAttachment(job);
    t += attach ? TaggedTitle(job) : std::string(common::FieldText(job.title));
    t += "\r\n";
    t += wingtap::kSendInfoTextFileKey;
    t += ' ';
    t += MailTextFileValue(job);
    t += "\r\n";
    if (attach) {
        t += wingtap::kSendInfoBinFileKey;
        t += common::FieldText(job.attachFile);
        t += "\r\n";
    }
    return t;
}

// Joins up to three optional parts: header, additional text, footer. With all three flags off the
// result is empty. The fields and the additional text are appended byte for byte; only the footer
// is converted to Shift-JIS here.
std::string MailBodyText(const AlarmMailJob& job, std::string_view additionalBody, time_t now) {
    std::string body;
    if (job.sendHeader == 1) {
        body += common::FieldText(job.title);
        body += "\r\n";
        body += common::FieldText(job.message);
        body += "\r\n\r\n";
    }
    if (job.appendBody == 1) body += additionalBody;
    if (job.sendFooter == 1) {
        const std::tm tm = common::LocalTm(now);
        char stamp[64];
        // strftime returns 0 when the result does not fit, and the buffer's content is then
        // unspecified, so it is made an empty string before it is appended.
        if (std::strftime(stamp, sizeof stamp, "%Y年%m月%d日 %H時%M分", &tm) == 0) stamp[0] = '\0';
        body +=
            common::Utf8ToSjisLossy(std::string("\r\n\r\n-- Chimko ウィングタップ [ ") + stamp + " ] --\r\n");
    }
    return body;
}

// Makes every check on the job's values before it touches a file, so a refused job leaves the
// files of an earlier mail as they were. senderExe and senderArgs are set only after both writes
// succeeded; callers must not use them otherwise.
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
    // Worked out once here, because resolving the path may consult the file system. An empty value
    // is reported further down, after the line break check.
    const std::string textFile = MailTextFileValue(job);
    if (HasLineBreak(common::FieldText(job.recipientName)) ||
        HasLineBreak(common::FieldText(job.recipientAddress)) || HasLineBreak(common::FieldText(job.title)) ||
        HasLineBreak(job.textFolder) || HasLineBreak(textFile) ||
        (attach && HasLineBreak(common::FieldText(job.attachFile)))) {
        result.status = MailWriteStatus::LineBreak;
        result.message =
            "送信先、件名、添付ファイル名またはフォルダ名に改行が含まれているため、メールを渡せません。";
        return result;
    }
    // The sender refuses a send whose value does not fit its form field.
    if (textFile.empty()) {
        result.status = MailWriteStatus::ValueTooLong;
        result.message = "メール本文ファイル " + MailTextPath(job) +
                         " のパスが長すぎるか、シフトJISで表せないため、" + kMailSenderExeName +
                         " に渡せません。";
        return result;
    }
    const struct {
        const char* label;
        std::string_view value;
        size_t limit;
    } values[] = {
        {"送信先の名前", common::FieldText(job.recipientName), wingtap::kSendInfoNameMax},
        {"送信先のアドレス", common::FieldText(job.recipientAddress), wingtap::kSendInfoValueMax},
        // With an attachment the title carries the bell tag.
        {"件名", attach ? std::string_view(TaggedTitle(job)) : common::FieldText(job.title),
         wingtap::kSendInfoValueMax},
        {"添付ファイル名", attach ? common::FieldText(job.attachFile) : std::string_view(),
         wingtap::kSendInfoValueMax},
    };
    // The first value over its limit ends the check, so the message names one field even when
    // several are too long.
    for (const auto& v : values) {
        if (v.value.size() > v.limit) {
            result.status = MailWriteStatus::ValueTooLong;
            result.message = std::string(v.label) + "が長すぎるため (" + std::to_string(v.value.size()) +
                             " バイト、上限 " + std::to_string(v.limit) + " バイト)、" + kMailSenderExeName +
                             " に渡せません。";
            return result;
        }
    }
    const std::string info = SendInfoText(job);
    // The separate limits do not bound the whole text, which also holds keys and line ends, so the
    // total is checked as well.
    if (info.size() > kSendInfoMaxBytes) {
        // The sender would ignore the file and silently send nothing.
        result.status = MailWriteStatus::TooLong;
        result.message =
            "送信情報が長すぎるため (" + std::to_string(info.size()) + " バイト)、Wingtap に渡せません。";
        return result;
    }

    common::FileError err;
    std::string additional;
    // Read before either write, so a failed read leaves both existing files untouched. The file is
    // not looked at when appending is off.
    if (job.appendBody == 1 && !common::ReadFileBytes(AdditionalBodyPath(job), additional, &err)) {
        result.status = MailWriteStatus::FileError;
        result.message = common::FileErrorMessage(err);
        return result;
    }
    const std::string body = MailBodyText(job, additional, clock.Now());
    // The sender's own folder is never made: a missing one is reported below.
    if (job.senderDataFolder != job.senderFolder) common::EnsureDataFolder(job.senderDataFolder);
    // The mail text goes first because the send-info file refers to it. If this write fails, the
    // second is not tried and the old send-info file stays.
    if (!common::AtomicWriteFile(MailTextPath(job), body, &err) ||
        !common::AtomicWriteFile(SendInfoPath(job), info, &err)) {
        result.status = MailWriteStatus::FileError;
        result.message = common::FileErrorMessage(err);
        return result;
    }
    common::SetFieldText(job.senderExe, common::Utf8ToSjisLossy(SenderExePath(job.senderFolder)));
    // Passes the bare file name without its folder; the file itself lies in senderDataFolder.
    common::SetFieldText(job.senderArgs, std::string(wingtap::kSendInfoSwitch) + SendInfoFileName(job));
    return result;
}

MailStepResult SendAlarmMail(const BellInputs& bell, platform::IShellOpener& shell,
                             const common::IClock& clock) {
    MailStepResult result;
    if (FieldsOf(bell.setting, bell.kind).mailEnabled != 1) return result;

    AlarmMailJob job = FillMailJob(bell);
    const MailWriteResult written = WriteMailFiles(job, clock);
    // Only a file error is returned as FileError, which makes the firing sequence end the ring.
    // Other refusals come back as Failed with a problem text, and the ring reports it and goes on.
    if (written.status == MailWriteStatus::FileError) {
        result.action = ActionOutcome::FileError;
        result.status = common::Status::Failure(written.message, common::Severity::Plain);
        return result;
    }
    result.action = ActionOutcome::Failed;
    if (!written.ok()) {
        result.problem = written.message;
        return result;
    }

    const std::string exe = SenderExePath(job.senderFolder);
    // Both files are already written at this point. Without the program the step ends as Failed
    // with no problem text, so the ring carries on without reporting one.
    if (!common::FileExists(exe)) return result;
    const std::string args = std::string(common::FieldText(job.senderArgs)) + " " + SendAndQuitArgs();
    shell.Open(exe, args, platform::ShowMode::Minimized);  // the sender logs its own outcome
    // Ran means that the program was asked to open, not that the mail was sent.
    result.action = ActionOutcome::Ran;
    return result;
}

// Unlike SendAlarmMail, puts every failure into status, a missing sender program included, and
// does not look at the setting's mailEnabled. The program gets only the send-info switch, without
// those for sending unattended and closing.
MailStepResult SendMailTest(AlarmMailJob& job, platform::IShellOpener& shell, const common::IClock& clock) {
    MailStepResult result;
    const MailWriteResult written = WriteMailFiles(job, clock);
    if (!written.ok()) {
        result.action =
            written.status == MailWriteStatus::FileError ? ActionOutcome::FileError : ActionOutcome::Failed;
        result.status = common::Status::Failure(written.message, common::Severity::Plain);
        return result;
    }
    const std::string exe = SenderExePath(job.senderFolder);
    if (!common::FileExists(exe)) {
        result.action = ActionOutcome::Failed;
        result.status = common::Status::Failure(
            std::string(kMailSenderExeName) + " が「" + job.senderFolder + "」に存在しません。",
            common::Severity::Plain);
        return result;
    }
    shell.Open(exe, common::SjisToUtf8Lossy(common::FieldText(job.senderArgs)), platform::ShowMode::Normal);
    result.action = ActionOutcome::Ran;
    return result;
}

}  // namespace chimko
