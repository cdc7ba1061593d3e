/*
 * Loads the sender settings, the transport settings and the options from the data folder, writes
 * them back, and moves the mail passwords between the files and a password vault. The constructor
 * reads the three files and collects what must be told as statuses or start-up notes; no vault is
 * set at that point, so the loads see just what the files hold. SaveTransportSettings moves
 * passwords into or out of the vault and then calls SaveSenderSettings when the sender file must
 * follow. Flags set by the load and by earlier saves decide what a save moves and whether it
 * warns.
 */
#include "wingtap/store/wingtap_doc.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/data_folder.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/sjis.h"

namespace wingtap {

namespace {

constexpr char kWrongVersionMessage[] = "環境設定ファイルのバージョンが違います。";

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Something of another kind already at the path gives false. The EEXIST branch covers a folder
// that appears between the check and mkdir, for example made by a second running copy.
bool MakeFolderIfMissing(const std::string& path) {
    if (common::FileExists(path)) return IsFolder(path);
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

// A file that holds a password is narrowed to its owner when it is read; the
// note says so (or that it could not be done).
void NarrowPasswordFile(const std::string& path, std::vector<std::string>& notes) {
    mode_t before = 0;
    char modes[32];
    switch (common::NarrowToOwner(path, &before)) {
        case common::NarrowResult::Narrowed:
            // The new mode is derived with the mask and not read back: 0644 & 0700 gives 0600, so
            // the note shows "0644 → 0600".
            std::snprintf(modes, sizeof modes, "%04o → %04o", static_cast<unsigned>(before),
                          static_cast<unsigned>(before & 0700));
            notes.push_back(common::FileNameOf(path) +
                            " はパスワードを含むため、ほかのユーザーが読めないようにしました (" + modes +
                            ")。");
            break;
        case common::NarrowResult::Failed:
            notes.push_back(common::FileNameOf(path) +
                            " はパスワードを含みますが、ほかのユーザーも読める状態のままです。権限を 0600 "
                            "にしてください。");
            break;
        case common::NarrowResult::AlreadyPrivate:
        case common::NarrowResult::NotThere: break;
    }
}

}  // namespace

// The order matters: the paths come first because each load builds its file path from dataFolder_,
// and the defaults come before the loads because LoadOptions and LoadSenderSettings leave their
// records untouched when they fail.
CWingtapDoc::CWingtapDoc(const std::string& exePath, const std::string& commandLine, const ScrambleKey& key,
                         const std::optional<std::string>& dataFolder)
    : key_(key) {
    folder_ = common::FolderOf(exePath);
    dataFolder_ = dataFolder ? *dataFolder : common::DataFolderFor(folder_);
    common::SetFieldText(programFolder, common::Utf8ToSjisLossy(folder_));

    ApplyMailOptionDefaults(options);
    std::memset(&sender, 0, sizeof sender);

    if (common::Status s = LoadOptions().status; !s.ok()) loadProblems_.push_back(std::move(s));
    LoadSenderSettings();
    if (common::Status s = LoadTransportSettings(); !s.ok()) loadProblems_.push_back(std::move(s));
    commandLineText = commandLine;
    EnsureFolders();
}

int64_t CWingtapDoc::FileSizeOf(const std::string& path) { return common::FileSize(path); }

// The exact record size stands in for a version number: the bytes are copied straight into the
// MailOptions record, so another length means another layout. The options are written in the last
// step alone, which keeps the defaults whole on every other path.
MailOptionsLoad CWingtapDoc::LoadOptions() {
    const common::FileProbe probe = common::ProbeFile(OptionsPath());
    if (probe.error.notRegular) {
        startupNotes.push_back(common::FileErrorMessage(probe.error));
        return {MailOptionsLoadResult::Failed, {}};
    }
    const int64_t size = probe.size;
    if (size == 0) return {MailOptionsLoadResult::Defaults, {}};
    if (size != static_cast<int64_t>(kMailOptionsSize)) {
        return {MailOptionsLoadResult::WrongVersion,
                common::Status::Failure(kWrongVersionMessage, common::Severity::Warning)};
    }
    std::string bytes;
    // The size is checked again because the file may change after the probe, and RecordFromBytes
    // gets a bare pointer with no length.
    if (!common::ReadFileBytes(OptionsPath(), bytes, nullptr) || bytes.size() != kMailOptionsSize) {
        return {MailOptionsLoadResult::Failed, {}};
    }
    common::RecordFromBytes(options, bytes.data());
    return {MailOptionsLoadResult::Loaded, {}};
}

bool CWingtapDoc::LoadSenderSettings() {
    const common::FileProbe probe = common::ProbeFile(SenderSettingsPath());
    if (probe.error.notRegular) {
        startupNotes.push_back(common::FileErrorMessage(probe.error));
        return false;
    }
    if (probe.size != static_cast<int64_t>(kSenderSettingsSize)) return false;
    NarrowPasswordFile(SenderSettingsPath(), startupNotes);
    std::string bytes;
    if (!common::ReadFileBytes(SenderSettingsPath(), bytes, nullptr)) return false;
    SenderSettings loaded;
    const bool ok = SenderSettingsFromFileBytes(loaded, bytes, key_);
    if (ok) sender = loaded;
    std::memset(&loaded, 0, sizeof loaded);
    return ok;
}

// Works on a copy so that the password can be blanked for the file while sender keeps it for the
// running program. An empty password is not sent to the vault, so an entry already there stays as
// it is.
common::Status CWingtapDoc::SaveSenderSettings() {
    SenderSettings forFile = sender;
    std::string keyringProblem;
    if (transport.useKeyring && vault_ && !common::FieldText(sender.password).empty()) {
        VaultAnswer stored = StoreInVault(*vault_, Pop3VaultKey(sender), common::FieldText(sender.password));
        // The failure branch has to run before the write below: FileKeepsPassword reads the old
        // file, and once the new one is written the two passwords would match each time.
        if (stored.ok()) {
            std::memset(forFile.password, 0, sizeof forFile.password);
        } else if (!keyringOnAtLoad_ || !FileKeepsPassword(common::FieldText(sender.password))) {
            // Said when the file took it; a later run with the keyring on from
            // its start (an automatic send's exit among them) that finds the
            // keyring away again says nothing.
            keyringProblem = stored.problem;
        }
    }
    const std::string bytes = SenderSettingsToFileBytes(forFile, key_);
    std::memset(&forFile, 0, sizeof forFile);
    common::FileError err;
    // It holds the password: owner-only, also where an older file was not.
    if (!common::AtomicWriteOwnerOnlyFile(SenderSettingsPath(), bytes, &err)) {
        return common::Status::Failure(common::FileErrorMessage(err));
    }
    if (!keyringProblem.empty()) return KeyringWarning(keyringProblem);
    return {};
}

bool CWingtapDoc::FileKeepsPassword(std::string_view password) const {
    std::string bytes;
    SenderSettings onDisk;
    if (!common::ReadFileBytes(SenderSettingsPath(), bytes, nullptr) ||
        !SenderSettingsFromFileBytes(onDisk, bytes, key_))
        return false;
    const bool same = common::FieldText(onDisk.password) == password;
    std::memset(&onDisk, 0, sizeof onDisk);
    std::fill(bytes.begin(), bytes.end(), '\0');
    return same;
}

common::Status CWingtapDoc::KeyringWarning(const std::string& problem) {
    if (keyringWarned_) return {};
    keyringWarned_ = true;
    return common::Status::Failure("パスワードをキーリングに保存できませんでした (" + problem +
                                       ")。パスワードはこれまでどおり設定ファイルに保存しました。",
                                   common::Severity::Warning);
}

common::Status CWingtapDoc::LoadTransportSettings() {
    common::FileError err;
    MailTransportSettings loaded;
    transportFileStatus_ = LoadMailTransport(TransportSettingsPath(), loaded, key_, &err);
    if (transportFileStatus_ != TransportFileStatus::Missing)
        NarrowPasswordFile(TransportSettingsPath(), startupNotes);
    // Whatever a failed load left in loaded is dropped, so a damaged file gives full defaults and
    // not a partly filled record.
    transport = transportFileStatus_ == TransportFileStatus::Loaded ? loaded : MailTransportSettings{};
    // The two flags start equal and then part: keyringInFiles_ follows each successful save, while
    // keyringOnAtLoad_ keeps the state from this load.
    keyringInFiles_ = transport.useKeyring;
    keyringOnAtLoad_ = transport.useKeyring;
    if (!loaded.authPassword.empty()) std::fill(loaded.authPassword.begin(), loaded.authPassword.end(), '\0');
    std::string problem = TransportFileProblemText(transportFileStatus_, err);
    if (problem.empty()) return {};
    return common::Status::Failure(std::move(problem), common::Severity::Warning);
}

// With the keyring on and a vault set, the AUTH password goes out to the vault. With it off while
// the file last read or written had it on, passwords come back from the vault. Otherwise the
// settings are written as they are. The transport file is written first, then the sender file when
// its password must move too.
common::Status CWingtapDoc::SaveTransportSettings(bool* senderFileWritten) {
    if (senderFileWritten) *senderFileWritten = false;
    MailTransportSettings forFile = transport;
    std::string keyringProblem;
    bool senderFileToo = false;
    if (vault_ && transport.useKeyring) {
        // An empty field does not by itself mean that the user cleared the password, since the
        // file is written with an empty one after the vault took it. So the vault entry is removed
        // only when this run stored it.
        if (!transport.authPassword.empty()) {
            VaultAnswer stored =
                StoreInVault(*vault_, SmtpVaultKey(sender, transport), transport.authPassword);
            if (stored.ok()) {
                std::fill(forFile.authPassword.begin(), forFile.authPassword.end(), '\0');
                forFile.authPassword.clear();
                authStoredInVault_ = true;
            } else {
                keyringProblem = stored.problem;
            }
        } else if (authStoredInVault_) {
            // Cleared since it was stored: the POP3 password signs in again.
            vault_->Remove(SmtpVaultKey(sender, transport));
            authStoredInVault_ = false;
        }
        senderFileToo = !common::FieldText(sender.password).empty();
    } else if (vault_ && keyringInFiles_) {
        // Back into the files: what the vault holds and the settings do not.
        auto fetch = [this, &keyringProblem](const VaultKey& key, size_t maxBytes, std::string& sjis) {
            VaultAnswer found = vault_->Lookup(key);
            if (found.status == VaultStatus::NotFound) return;
            if (!found.ok()) {
                keyringProblem = found.problem;
                return;
            }
            std::string problem;
            if (!VaultSecretToSjis(found.secret, maxBytes, sjis, problem)) keyringProblem = problem;
        };
        // A password already in memory wins over the vault's, so one typed since the load is not
        // replaced.
        if (common::FieldText(sender.password).empty()) {
            std::string sjis;
            fetch(Pop3VaultKey(sender), sizeof sender.password - 1, sjis);
            common::SetFieldText(sender.password, sjis);
            std::fill(sjis.begin(), sjis.end(), '\0');
        }
        if (transport.authPassword.empty()) {
            fetch(SmtpVaultKey(sender, transport), kAuthPasswordMax, transport.authPassword);
            forFile.authPassword = transport.authPassword;
        }
        senderFileToo = true;
    }
    common::FileError err;
    const bool saved = SaveMailTransport(TransportSettingsPath(), forFile, key_, &err);
    std::fill(forFile.authPassword.begin(), forFile.authPassword.end(), '\0');
    // Leaving here keeps keyringInFiles_ at its old value, so after a failed write the next save
    // with the keyring off goes through the fetch branch again.
    if (!saved) return common::Status::Failure(common::FileErrorMessage(err));
    transportFileStatus_ = TransportFileStatus::Loaded;
    keyringInFiles_ = transport.useKeyring;
    common::Status senderSaved = senderFileToo ? SaveSenderSettings() : common::Status{};
    if (senderFileWritten) *senderFileWritten = senderFileToo;
    if (!senderSaved.ok() && senderSaved.severity() == common::Severity::Error) return senderSaved;
    if (!keyringProblem.empty()) {
        // This warning does not go through KeyringWarning, so it is not limited to once in a run.
        // The files have been written by now, just without the password that could not be fetched.
        if (!transport.useKeyring) {
            return common::Status::Failure("キーリングのパスワードを設定ファイルに戻せませんでした (" +
                                               keyringProblem +
                                               ")。発送元設定でパスワードを入力してください。",
                                           common::Severity::Warning);
        }
        return KeyringWarning(keyringProblem);
    }
    return senderSaved;
}

common::Status CWingtapDoc::SaveOptions() {
    MailOptions tidy = options;
    common::TidyField(tidy.editorPath);
    common::TidyField(tidy.bodyFolder);
    common::TidyField(tidy.attachFolder);
    common::FileError err;
    if (!common::AtomicWriteFile(OptionsPath(), common::RecordBytes(tidy), &err)) {
        return common::Status::Failure(common::FileErrorMessage(err));
    }
    return {};
}

ExitWrites CWingtapDoc::SaveOnExit() {
    ExitWrites w;
    w.sender = SaveSenderSettings();
    w.options = SaveOptions();
    return w;
}

// The data folder comes first because mkdir makes a single level, and "keep" and "log" lie inside
// it. A data folder that could not be made shows up as a false result from them.
bool CWingtapDoc::EnsureFolders() {
    // The program folder is never made: Wingtap runs from it.
    if (dataFolder_ != folder_) common::EnsureDataFolder(dataFolder_);
    // Both are tried before the results are joined, so a failure with "keep" does not skip "log".
    const bool keep = MakeFolderIfMissing(KeepFolder());
    const bool log = MakeFolderIfMissing(LogFolder());
    return keep && log;
}

}  // namespace wingtap
