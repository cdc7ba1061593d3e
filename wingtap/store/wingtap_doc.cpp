/*
 * Keeps three settings files in one data folder and loads them once, at construction. The folders
 * are settled first because the file paths are built from dataFolder_, then the defaults go in,
 * and the files are read over them, so a file that cannot be used leaves usable values. Findings
 * take two routes: a failed Status from the options or transport load goes to loadProblems_, while
 * remarks that need no answer go to startupNotes. Saves write through the atomic helpers and hand
 * back a Status without showing it.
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

// stat follows symbolic links, so a link to a folder counts as a folder. A missing path gives
// false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir makes only the last level, so the parent must exist. EEXIST is accepted when a folder is
// there after all, for instance one made by another process between the check and the call. A
// plain file under that name gives false.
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
            // The mask keeps only the owner's bits for the text: 0644 & 0700 is 0600, shown as
            // "0644 → 0600".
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

CWingtapDoc::CWingtapDoc(const std::string& exePath, const std::string& commandLine, const ScrambleKey& key,
                         const std::optional<std::string>& dataFolder)
    : key_(key) {
    folder_ = common::FolderOf(exePath);
    // A folder given by the caller is taken as it is. File names are appended without a separator,
    // so it must end with '/'.
    dataFolder_ = dataFolder ? *dataFolder : common::DataFolderFor(folder_);
    // This Shift-JIS copy can lose characters that the encoding lacks; folder_ keeps the exact
    // path for file access.
    common::SetFieldText(programFolder, common::Utf8ToSjisLossy(folder_));

    // The defaults must be in place before LoadOptions, which touches options only when it
    // succeeds.
    ApplyMailOptionDefaults(options);
    std::memset(&sender, 0, sizeof sender);
    startMode = 0;
    quitAfter = 0;
    sendOn = 0;
    std::memset(sendInfoPath, 0, sizeof sendInfoPath);

    // Only the wrong-version result carries a failed status, so the other outcomes add nothing
    // here.
    if (common::Status s = LoadOptions().status; !s.ok()) loadProblems_.push_back(std::move(s));
    LoadSenderSettings();
    if (common::Status s = LoadTransportSettings(); !s.ok()) loadProblems_.push_back(std::move(s));
    commandLineText = commandLine;
    EnsureFolders();
}

int64_t CWingtapDoc::FileSizeOf(const std::string& path) { return common::FileSize(path); }

MailOptionsLoad CWingtapDoc::LoadOptions() {
    const common::FileProbe probe = common::ProbeFile(OptionsPath());
    // The reason goes to startupNotes and the returned status stays empty, so the constructor does
    // not report it a second time.
    if (probe.error.notRegular) {
        startupNotes.push_back(common::FileErrorMessage(probe.error));
        return {MailOptionsLoadResult::Failed, {}};
    }
    const int64_t size = probe.size;
    // An empty file is treated like a missing one.
    if (size == 0) return {MailOptionsLoadResult::Defaults, {}};
    if (size != static_cast<int64_t>(kMailOptionsSize)) {
        return {MailOptionsLoadResult::WrongVersion,
                common::Status::Failure(kWrongVersionMessage, common::Severity::Warning)};
    }
    std::string bytes;
    // The file can change between the probe and the read, so the length is checked again:
    // RecordFromBytes gets only a pointer and needs a full record behind it.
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
    // Done once the size fits and before the content is decoded, so the permissions are narrowed
    // even if the decoding then fails.
    NarrowPasswordFile(SenderSettingsPath(), startupNotes);
    std::string bytes;
    if (!common::ReadFileBytes(SenderSettingsPath(), bytes, nullptr)) return false;
    // Decoding goes into a local record, so a failure leaves sender as it was.
    SenderSettings loaded;
    const bool ok = SenderSettingsFromFileBytes(loaded, bytes, key_);
    if (ok) sender = loaded;
    std::memset(&loaded, 0, sizeof loaded);
    return ok;
}

common::Status CWingtapDoc::SaveSenderSettings() {
    const std::string bytes = SenderSettingsToFileBytes(sender, key_);
    common::FileError err;
    // It holds the password: owner-only, also where an older file was not.
    if (!common::AtomicWriteOwnerOnlyFile(SenderSettingsPath(), bytes, &err)) {
        return common::Status::Failure(common::FileErrorMessage(err));
    }
    return {};
}

common::Status CWingtapDoc::LoadTransportSettings() {
    common::FileError err;
    MailTransportSettings loaded;
    transportFileStatus_ = LoadMailTransport(TransportSettingsPath(), loaded, key_, &err);
    // A damaged or unreadable file may still hold a password, so anything but a missing file is
    // narrowed.
    if (transportFileStatus_ != TransportFileStatus::Missing)
        NarrowPasswordFile(TransportSettingsPath(), startupNotes);
    // Unlike the sender load, a failed load here resets the member to defaults, dropping values
    // held before the call.
    transport = transportFileStatus_ == TransportFileStatus::Loaded ? loaded : MailTransportSettings{};
    if (!loaded.authPassword.empty()) std::fill(loaded.authPassword.begin(), loaded.authPassword.end(), '\0');
    std::string problem = TransportFileProblemText(transportFileStatus_, err);
    if (problem.empty()) return {};
    return common::Status::Failure(std::move(problem), common::Severity::Warning);
}

common::Status CWingtapDoc::SaveTransportSettings() {
    common::FileError err;
    if (!SaveMailTransport(TransportSettingsPath(), transport, key_, &err)) {
        return common::Status::Failure(common::FileErrorMessage(err));
    }
    // The file now matches memory, so TransportFileUnusable() turns false even if start-up found
    // it damaged.
    transportFileStatus_ = TransportFileStatus::Loaded;
    return {};
}

common::Status CWingtapDoc::SaveOptions() {
    // The path fields are tidied in a copy, so saving does not alter the options in use.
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

bool CWingtapDoc::EnsureFolders() {
    // The program folder is never made: Wingtap runs from it.
    if (dataFolder_ != folder_) common::EnsureDataFolder(dataFolder_);
    // Both results are taken before they are combined, so a failure with "keep" does not skip
    // "log".
    const bool keep = MakeFolderIfMissing(dataFolder_ + "keep");
    const bool log = MakeFolderIfMissing(dataFolder_ + "log");
    return keep && log;
}

}  // namespace wingtap
