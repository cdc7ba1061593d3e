/*
 * Holds the alarm settings and options in memory and moves them between fixed-size binary records
 * and two files. The constructor sets up the paths, fills in option defaults and reads the options
 * file over them, then does the same for the settings and the alarm file, whose path comes from
 * the options. Loads recognise a layout by file size alone: the current one is copied in whole,
 * older ones field by field. Saves write the current layout through an atomic write. Failures come
 * back as a status, and alarmFileUnread_ remembers that the program's own alarm file could not be
 * read.
 */
#include "chimko/store/chimko_doc.h"

#include <cstring>

#include "chimko/store/alarm_layouts.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/sjis.h"

namespace chimko {

namespace {

// Lowest version word SaveAlarmFile writes; a higher one read from a file is kept.
constexpr int32_t kMinFileVersion = 125;
// A 4-byte version word and 50 records of 3492 bytes, 174604 in all. SaveAlarmFile copies the
// settings array into a buffer of this size, so the record size and this number must change
// together.
constexpr int64_t kAlarmFileSize = 4 + 50 * 3492;

// Follows the reason an alarm file that is there could not be read.
const char kAlarmFileUnreadNote[] =
    "\nこのファイルのアラームは読み込まれていないため鳴りません。"
    "設定を保存するまで、このファイルは終了時にも書き換えません。";

const char kOptionsVersionMessage[] =
    "環境設定ファイルのバージョンが違います。オプションを再設定してください。";

// For texts that are only displayed, where a lossy conversion does no harm. Paths go through
// SetPathField instead, which refuses any change.
template <size_t N>
void SetUtf8(char (&field)[N], const std::string& utf8) {
    common::SetFieldText(field, common::Utf8ToSjisLossy(utf8));
}

// Stores a path only when the field holds it exactly; otherwise the field is
// left empty (a changed path would name another file).
template <size_t N>
bool SetPathField(char (&field)[N], const std::string& path) {
    const std::optional<std::string> text = PathFieldText(path, N);
    common::SetFieldText(field, text ? *text : std::string());
    return text.has_value();
}

// A default path: absolute when the field holds it exactly, else the name
// relative to the program folder (resolved by PathFromField), else empty.
template <size_t N>
void SetDefaultPath(char (&field)[N], const std::string& folder, const std::string& name) {
    // The second result is ignored: when the name does not fit either, SetPathField has already
    // emptied the field.
    if (!SetPathField(field, folder + name)) SetPathField(field, name);
}

// Copies one field of an older record into the current record: integers as
// values, texts as zero-terminated strings.
void CopyField(char* cur, const char* old, const AlarmFieldLayout& f, int layout) {
    // Index 0 of the offsets is the current layout; the given index is the one the old record was
    // written in.
    const char* src = old + f.offset[layout];
    char* dst = cur + f.offset[0];
    // The size alone tells the kind of field: 4 bytes means an integer, any other size a text.
    if (f.size == 4) {
        std::memcpy(dst, src, 4);
        return;
    }
    // Stops one byte short of the field, so an old text without a terminator still ends in zero:
    // of 256 filled bytes, 255 are copied. The memset also clears what a longer earlier text left
    // behind.
    size_t len = strnlen(src, static_cast<size_t>(f.size) - 1);
    std::memset(dst, 0, static_cast<size_t>(f.size));
    std::memcpy(dst, src, len);
}

}  // namespace

CChimkoDoc::CChimkoDoc(const std::string& exePath, const common::IClock& clock,
                       const std::optional<std::string>& dataFolder)
    : clock_(&clock) {
    // The date of construction is used for every default date.
    const std::tm today = common::LocalTm(clock.Now());

    fileVersion = kMinFileVersion;

    // The folders come first because OptionsFilePath() and AlarmFilePath() are built from them,
    // not from the record fields, which may be empty.
    folders_.programFolder = common::FolderOf(exePath);
    folders_.dataFolder = dataFolder ? *dataFolder : common::DataFolderFor(folders_.programFolder);
    folders_.baseName = common::BaseNameOf(exePath);
    SetPathField(programFolder, folders_.programFolder);
    SetPathField(this->dataFolder, folders_.dataFolder);
    SetPathField(optionsFilePath, OptionsFilePath());

    ApplyOptionDefaults(options, folders_.programFolder, folders_.dataFolder, folders_.baseName);
    // Must run before the settings are prepared: the options decide which setting is reserved for
    // the kitchen timer and where the alarm file is. Unless the file is accepted, the defaults
    // just applied stay.
    constructionLoads_.options = LoadOptions();

    for (auto& s : settings) ApplySettingDefaults(s, today);
    // The number may come from the options file; outside 1..50 Setting() gives nullptr and no
    // title is reserved.
    if (AlarmSetting* k = Setting(options.kitchenSettingNo)) {
        common::SetFieldText(k->title, common::Utf8ToSjisLossy("キッチンタイマー用にリザーブ"));
    }

    // Comes last, so that settings read from the file replace the defaults and the reserved title.
    constructionLoads_.alarm = LoadAlarmFile(AlarmFilePath());
}

AlarmSetting* CChimkoDoc::Setting(int no) {
    return (no >= 1 && no <= kSettingCount) ? &settings[no - 1] : nullptr;
}
const AlarmSetting* CChimkoDoc::Setting(int no) const {
    return (no >= 1 && no <= kSettingCount) ? &settings[no - 1] : nullptr;
}

std::string CChimkoDoc::OptionsFilePath() const { return folders_.dataFolder + folders_.baseName + ".cfg"; }
std::string CChimkoDoc::ExitReportPath() const {
    return folders_.dataFolder + folders_.baseName + "-exit-messages.txt";
}

std::string CChimkoDoc::AlarmFilePath() const {
    const std::string_view stored = common::FieldText(options.alarmFilePath);
    // Built from the real folder, so the default file is found even when its path cannot be held
    // in the field.
    if (stored.empty()) return folders_.dataFolder + folders_.baseName + ".alm";
    return PathFromField(stored, folders_.dataFolder);
}

bool CChimkoDoc::EnsureDataFolder() const { return common::EnsureDataFolder(folders_.dataFolder); }

void CChimkoDoc::RemoveStaleTemporaries() const {
    common::RemoveStaleTemporaries(OptionsFilePath());
    common::RemoveStaleTemporaries(AlarmFilePath());
}

void CChimkoDoc::ApplySettingDefaults(AlarmSetting& s, const std::tm& today) {
    // Clears the whole record, so the texts start empty and no stray bytes reach the file, which
    // SaveAlarmFile fills by copying the records raw.
    std::memset(&s, 0, sizeof s);
    s.enabled = 0;
    s.mode = 1;
    s.dayOffEnabled = 0;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    s.dayOffYear = today.tm_year + 1900;
    s.dayOffMonth = today.tm_mon + 1;
    s.dayOffDay = today.tm_mday;
    s.dateYear = today.tm_year + 1900;
    s.dateMonth = today.tm_mon + 1;
    s.dateDay = today.tm_mday;
    s.weekday = 1;
    s.weekNumber = 0;
    s.cycleDays = 0;
    s.hour = 0;
    s.minute = 0;
    s.repeatEnabled = 0;
    s.repeatInterval = 60;
    s.repeatCount = 2;
    s.mainNotifyTool = 0;
    s.mainNotifyLevel = 0;
    s.mainProgramShow = 0;
    s.preEnabled = 1;
    s.preMinutes = 5;
    s.preNotifyTool = 0;
    s.preNotifyLevel = 1;
    s.mainMailHeader = 1;
    s.mainMailFooter = 1;
    s.preMailHeader = 1;
    s.preMailFooter = 1;
    s.mainSwitchTarget = 2;
    s.mainSwitchAction = 0;
    s.preSwitchTarget = 2;
    s.preSwitchAction = 0;
    s.mainKitchenSlot = 2;
    s.mainKitchenTime = 0;
    s.preKitchenSlot = 2;
    s.preKitchenTime = 0;
}

void CChimkoDoc::ApplyOptionDefaults(AlarmOptions& o, const std::string& programFolder,
                                     const std::string& dataFolder, const std::string& baseName) {
    std::memset(&o, 0, sizeof o);
    o.nec98Workaround = 0;
    o.windowLeft = 64;
    o.windowTop = 0;
    o.dayStartHour = 5;
    o.extendedViewAtStart = 0;
    o.startMinimized = 0;
    o.titleAlwaysClock = 0;
    o.kitchenSettingNo = 1;
    o.useMailSender = 0;
    o.mainMessageSeconds = 600;
    o.preMessageSeconds = 180;
    o.kitchenMessageSeconds = 30;
    // The data folder's copy wins over the program folder's. With neither present the field stays
    // empty from the memset.
    auto soundIfPresent = [&](char(&field)[256], const char* name) {
        if (common::FileExists(dataFolder + name)) {
            SetDefaultPath(field, dataFolder, name);
        } else if (common::FileExists(programFolder + name)) {
            // A relative name would be taken against the data folder: when that
            // is another folder, only the whole path names this file.
            if (dataFolder == programFolder) {
                SetDefaultPath(field, programFolder, name);
            } else {
                SetPathField(field, programFolder + name);
            }
        }
    };
    soundIfPresent(o.defaultMainSound, "Malarm.wav");
    soundIfPresent(o.defaultPreSound, "Salarm.wav");
    soundIfPresent(o.kitchenSound, "KtmBell.wav");
    SetUtf8(o.kitchenTimes, "1.00 / 2.00 / 3.00 / 5.00 / 10.00 / 15.00 / 30.00");
    // With an empty name the fallback is an empty field, never a relative path.
    SetDefaultPath(o.mailSenderFolder, programFolder, "");
    o.saveAlarmFile = 1;
    SetDefaultPath(o.alarmFilePath, dataFolder, baseName + ".alm");
    o.notifyPort = 9912;
    SetUtf8(o.notifyTitle, "Chimko からのメッセージです");
}

AlarmLoad CChimkoDoc::LoadAlarmFile(const std::string& path) {
    AlarmLoad load = ReadAlarmFile(path);
    // The program's own alarm file is there but could not be read: its
    // settings are not the ones in memory, so the exit must not replace it
    // until the user has made settings of their own.
    if (path == AlarmFilePath()) {
        if (load.result == AlarmLoadResult::Failed) {
            alarmFileUnread_ = true;
        } else if (load.result != AlarmLoadResult::UnknownLayout) {
            // Reached for Loaded, Converted and NotRead: an absent or empty file holds no settings
            // to protect. An unknown layout leaves the flag as it was.
            alarmFileUnread_ = false;
        }
    } else if (load.result == AlarmLoadResult::Loaded || load.result == AlarmLoadResult::Converted) {
        alarmFileUnread_ = false;  // imported settings replace the unread ones
    }
    return load;
}

AlarmLoad CChimkoDoc::ReadAlarmFile(const std::string& path) {
    const common::FileProbe probe = common::ProbeFile(path);
    if (probe.Refused()) {
        // Something is there that cannot be read: no permission, a folder, or
        // a named pipe or a device (never opened for reading: it could hold
        // the start-up for good).
        return {AlarmLoadResult::Failed,
                common::Status::Failure(common::FileErrorMessage(probe.error) + kAlarmFileUnreadNote)};
    }
    const int64_t size = probe.size;
    if (size == 0) return {AlarmLoadResult::NotRead, {}};

    int layout = -1;
    // Layout 0 is the current one; 174604 bytes, for example, means records of 3492 bytes.
    for (int l = 0; l < 4; ++l) {
        if (size == 4 + 50 * int64_t{kAlarmRecordSizes[l]}) layout = l;
    }
    // Only the size decides; nothing of an unknown file is read.
    if (layout < 0) return {AlarmLoadResult::UnknownLayout, {}};

    std::string bytes;
    common::FileError err;
    if (!common::ReadFileBytes(path, bytes, &err)) {
        return {AlarmLoadResult::Failed, common::Status::Failure(common::FileErrorMessage(err))};
    }
    // The copies below trust the size tested above; a shorter buffer would be read past its end.
    if (static_cast<int64_t>(bytes.size()) != size) {
        // Changed between the size test and the read: take nothing.
        return {AlarmLoadResult::Failed,
                common::Status::Failure(path +
                                        " を読み込めませんでした。(読み込み中にファイルが変更されました)")};
    }

    // Version and settings are touched only from here on, so every earlier return leaves them
    // unchanged.
    fileVersion = common::ReadI32(bytes.data());
    if (layout == 0) {
        std::memcpy(settings, bytes.data() + 4, sizeof settings);
        return {AlarmLoadResult::Loaded, {}};
    }
    const int recSize = kAlarmRecordSizes[layout];
    for (int i = 0; i < kSettingCount; ++i) {
        const char* old = bytes.data() + 4 + i * recSize;
        char* cur = reinterpret_cast<char*>(&settings[i]);
        for (const auto& f : kAlarmFieldLayouts) {
            // A negative offset marks a field the old layout lacks; it keeps the value in memory,
            // which during construction is the default.
            if (f.offset[layout] >= 0) CopyField(cur, old, f, layout);
        }
    }
    return {AlarmLoadResult::Converted, {}};
}

void CChimkoDoc::SettingsChangedByUser() { alarmFileUnread_ = false; }

// Writes what is in memory without looking at alarmFileUnread_ or clearing it; a caller that must
// spare an unread file has to ask AlarmFileUnread() first.
common::Status CChimkoDoc::SaveAlarmFile(const std::string& path) {
    if (fileVersion < kMinFileVersion) fileVersion = kMinFileVersion;
    std::string bytes(kAlarmFileSize, '\0');
    common::WriteI32(bytes.data(), fileVersion);
    std::memcpy(bytes.data() + 4, settings, sizeof settings);
    common::FileError err;
    if (!common::AtomicWriteFile(path, bytes, &err))
        return common::Status::Failure(common::FileErrorMessage(err));
    return {};
}

OptionsLoad CChimkoDoc::LoadOptions() {
    const std::string path = OptionsFilePath();
    const common::FileProbe probe = common::ProbeFile(path);
    if (probe.error.notRegular) {
        return {OptionsLoadResult::Failed, common::Status::Failure(common::FileErrorMessage(probe.error))};
    }
    const int64_t size = probe.size;
    if (size == 0) return {OptionsLoadResult::Defaults, {}};
    if (size != kOptionsSizeCurrent && size != kOptionsSizeNoExtendedView && size != kOptionsSizeNoTitle &&
        size != kOptionsSizeNoNotify) {
        return {OptionsLoadResult::WrongVersion,
                common::Status::Failure(kOptionsVersionMessage, common::Severity::Warning)};
    }
    std::string bytes;
    common::FileError err;
    if (!common::ReadFileBytes(path, bytes, &err) || static_cast<int64_t>(bytes.size()) != size) {
        // A read that succeeds with a different length sets no error code, so EIO stands in to
        // give the message a reason.
        if (err.err == 0) err = common::FileError{EIO, path, false};
        return {OptionsLoadResult::Failed, common::Status::Failure(common::FileErrorMessage(err))};
    }
    if (size == kOptionsSizeCurrent) {
        std::memcpy(&options, bytes.data(), sizeof options);
        return {OptionsLoadResult::Loaded, {}};
    }

    // Older layouts: no extendedViewAtStart, so everything after dayStartHour
    // sits 4 bytes earlier; the shorter ones end before notifyTitle / notifyPort.
    AlarmOptions o = options;
    const char* b = bytes.data();
    auto i32 = [&](int32_t& field) {
        size_t off = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&o);
        // The field's place in the current record gives its place in the file: past dayStartHour,
        // offset 20 is read from 16.
        field = common::ReadI32(b + off - (off > offsetof(AlarmOptions, dayStartHour) ? 4 : 0));
    };
    auto text = [&](auto& field) {
        size_t off = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&o);
        // Every text lies after dayStartHour, so the 4 bytes always come off.
        const char* src = b + off - 4;
        common::SetFieldText(field, std::string_view(src, strnlen(src, sizeof field - 1)));
    };
    i32(o.nec98Workaround);
    i32(o.windowLeft);
    i32(o.windowTop);
    i32(o.dayStartHour);
    i32(o.startMinimized);
    i32(o.titleAlwaysClock);
    i32(o.kitchenSettingNo);
    i32(o.useMailSender);
    i32(o.mainMessageSeconds);
    i32(o.preMessageSeconds);
    i32(o.kitchenMessageSeconds);
    text(o.defaultMainSound);
    text(o.defaultPreSound);
    text(o.kitchenSound);
    text(o.kitchenTimes);
    text(o.mailSenderFolder);
    i32(o.saveAlarmFile);
    text(o.alarmFilePath);
    text(o.shutdownToolPath);
    text(o.shutdownToolParams);
    // The tests build on each other: the shortest layout passes neither and keeps the default
    // port, computers and title, the next passes this one only, and the longest old layout passes
    // both.
    if (size >= kOptionsSizeNoTitle) {
        i32(o.notifyPort);
        for (auto& name : o.notifyComputers) text(name);
    }
    if (size >= kOptionsSizeNoExtendedView) text(o.notifyTitle);
    options = o;
    return {OptionsLoadResult::Converted, {}};
}

// Writes the current layout whatever was loaded, so a converted options file is read directly from
// then on.
common::Status CChimkoDoc::SaveOptions() {
    common::FileError err;
    if (!common::AtomicWriteFile(OptionsFilePath(), common::RecordBytes(options), &err)) {
        return common::Status::Failure(common::FileErrorMessage(err));
    }
    return {};
}

}  // namespace chimko
