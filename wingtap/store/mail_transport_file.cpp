#include "wingtap/store/mail_transport_file.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/secret_wipe.h"

namespace wingtap {

namespace {

// Sending with the defaults instead could put a password on the wire in clear
// text where the user chose encryption.
constexpr char kDefaultsFollow[] = "設定し直すまでメールは送信しません。";

bool InRange(int32_t v, int32_t min, int32_t max) { return v >= min && v <= max; }

template <size_t N>
bool Terminated(const char (&field)[N]) {
    // A 128-byte field holds at most 127 bytes of text: with 128 non-zero bytes nothing is found
    // and the whole record is rejected.
    return std::memchr(field, 0, N) != nullptr;
}

// Stores a text into a field: whole when it fits (byte for byte, so a text
// read from a file writes back unchanged), else cut at a character boundary.
template <size_t N>
void StoreText(char (&field)[N], const std::string& text) {
    // The strict comparison leaves room for the terminator: 127 bytes fit a 128-byte field, 128 do
    // not. A text with a zero byte inside also takes the other branch, as a plain copy would leave
    // bytes behind the first terminator.
    if (text.size() < N && text.find('\0') == std::string::npos) {
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), text.size());
    } else {
        common::SetFieldText(field, text);
    }
}

// A record is used only when every value is one this version knows.
bool Valid(const MailTransportRecord& r) {
    return InRange(r.smtpMode, 0, static_cast<int32_t>(TransportMode::Tls)) &&
           InRange(r.pop3Mode, 0, static_cast<int32_t>(TransportMode::Tls)) &&
           InRange(r.popBeforeSmtp, 0, 1) &&
           InRange(r.smtpAuth, 0, static_cast<int32_t>(SmtpAuthMethod::OAuthBearer)) &&
           InRange(r.allowClearAuth, 0, 1) && InRange(r.useKeyring, 0, 1) && Terminated(r.authUser) &&
           Terminated(r.authPassword) && Terminated(r.extraCaFile) && Terminated(r.passwordCommand) &&
           Terminated(r.tokenCommand);
}

}  // namespace

bool SameTransport(const MailTransportSettings& a, const MailTransportSettings& b) {
    return a.smtpMode == b.smtpMode && a.pop3Mode == b.pop3Mode && a.popBeforeSmtp == b.popBeforeSmtp &&
           a.smtpAuth == b.smtpAuth && a.allowClearAuth == b.allowClearAuth && a.authUser == b.authUser &&
           a.authPassword == b.authPassword && a.extraCaFile == b.extraCaFile &&
           a.passwordCommand == b.passwordCommand && a.tokenCommand == b.tokenCommand &&
           a.useKeyring == b.useKeyring;
}

std::string MailTransportToFileBytes(const MailTransportSettings& settings, const ScrambleKey& key) {
    MailTransportRecord r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.magic, kMailTransportMagic, sizeof r.magic);
    r.version = kMailTransportVersion;
    r.smtpMode = static_cast<int32_t>(settings.smtpMode);
    r.pop3Mode = static_cast<int32_t>(settings.pop3Mode);
    r.popBeforeSmtp = settings.popBeforeSmtp ? 1 : 0;
    r.smtpAuth = static_cast<int32_t>(settings.smtpAuth);
    r.allowClearAuth = settings.allowClearAuth ? 1 : 0;
    r.useKeyring = settings.useKeyring ? 1 : 0;
    StoreText(r.authUser, settings.authUser);
    StoreText(r.authPassword, settings.authPassword);
    StoreText(r.extraCaFile, settings.extraCaFile);
    StoreText(r.passwordCommand, settings.passwordCommand);
    StoreText(r.tokenCommand, settings.tokenCommand);
    std::string bytes = common::RecordBytes(r);
    common::WipeBytes(&r, sizeof r);
    ScrambleBytes(bytes, key);
    return bytes;
}

TransportFileStatus MailTransportFromFileBytes(MailTransportSettings& settings, std::string_view fileBytes,
                                               const ScrambleKey& key) {
    // The magic and the version come first, so that a later program's file of
    // another size is told apart from a damaged one.
    constexpr size_t kHead = offsetof(MailTransportRecord, version) + sizeof(int32_t);
    if (fileBytes.size() < kHead) return TransportFileStatus::Damaged;
    std::string head(fileBytes.substr(0, kHead));
    ScrambleBytes(head, key);
    if (std::memcmp(head.data(), kMailTransportMagic, sizeof kMailTransportMagic) != 0) {
        return TransportFileStatus::Damaged;
    }
    const int32_t version = common::ReadI32(head.data() + offsetof(MailTransportRecord, version));
    if (version > kMailTransportVersion) return TransportFileStatus::Newer;
    if (version < kMailTransportVersion || fileBytes.size() != kMailTransportSize) {
        return TransportFileStatus::Damaged;
    }

    std::string bytes(fileBytes);
    ScrambleBytes(bytes, key);
    MailTransportRecord r;
    common::RecordFromBytes(r, bytes.data());
    common::WipeBytes(bytes.data(), bytes.size());
    if (!Valid(r)) {
        common::WipeBytes(&r, sizeof r);
        return TransportFileStatus::Damaged;
    }
    settings.smtpMode = static_cast<TransportMode>(r.smtpMode);
    settings.pop3Mode = static_cast<TransportMode>(r.pop3Mode);
    settings.popBeforeSmtp = r.popBeforeSmtp != 0;
    settings.smtpAuth = static_cast<SmtpAuthMethod>(r.smtpAuth);
    settings.allowClearAuth = r.allowClearAuth != 0;
    settings.useKeyring = r.useKeyring != 0;
    settings.authUser = std::string(common::FieldText(r.authUser));
    common::WipeBytes(settings.authPassword.data(), settings.authPassword.size());
    settings.authPassword = std::string(common::FieldText(r.authPassword));
    settings.extraCaFile = std::string(common::FieldText(r.extraCaFile));
    settings.passwordCommand = std::string(common::FieldText(r.passwordCommand));
    settings.tokenCommand = std::string(common::FieldText(r.tokenCommand));
    common::WipeBytes(&r, sizeof r);
    return TransportFileStatus::Loaded;
}

TransportFileStatus LoadMailTransport(const std::string& path, MailTransportSettings& settings,
                                      const ScrambleKey& key, common::FileError* err) {
    if (!common::FileExists(path)) return TransportFileStatus::Missing;
    // A folder, a named pipe or a device is refused without being read.
    const common::FileProbe probe = common::ProbeFile(path);
    if (probe.error.notRegular) {
        if (err) *err = probe.error;
        return TransportFileStatus::Unreadable;
    }
    std::string bytes;
    common::FileError readErr;
    if (!common::ReadFileBytes(path, bytes, &readErr)) {
        if (err) *err = readErr;
        return TransportFileStatus::Unreadable;
    }
    const TransportFileStatus status = MailTransportFromFileBytes(settings, bytes, key);
    common::WipeBytes(bytes.data(), bytes.size());
    return status;
}

bool SaveMailTransport(const std::string& path, const MailTransportSettings& settings, const ScrambleKey& key,
                       common::FileError* err) {
    // Owner-only: a file that was readable by others is not any more.
    std::string bytes = MailTransportToFileBytes(settings, key);
    const bool ok = common::AtomicWriteOwnerOnlyFile(path, bytes, err);
    common::WipeBytes(bytes.data(), bytes.size());
    return ok;
}

std::string TransportFileProblemText(TransportFileStatus status, const common::FileError& err) {
    const std::string name = kMailTransportFileName;
    switch (status) {
        case TransportFileStatus::Loaded:
        case TransportFileStatus::Missing: return {};
        case TransportFileStatus::Damaged:
            return "暗号化と認証の設定ファイル " + name + " が壊れているため使用しません。" +
                   kDefaultsFollow + "発送元設定の「暗号化と認証」で設定し直してください。";
        case TransportFileStatus::Newer:
            return "暗号化と認証の設定ファイル " + name +
                   " は新しいバージョンの Wingtap で保存されたため使用できません。" + kDefaultsFollow;
        // The only case that uses err, so it must be the one LoadMailTransport filled.
        case TransportFileStatus::Unreadable: return common::FileErrorMessage(err) + "\n" + kDefaultsFollow;
    }
    return {};
}

}  // namespace wingtap
