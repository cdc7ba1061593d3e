// CChimkoDoc: Chimko's only document. It owns the fifty settings, the options,
// the execution schedule table and the bookkeeping of the next due bell.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/schedule_row.h"
#include "common/local_time.h"
#include "platform/prompt.h"

namespace chimko {

// A further schedule entry due at the same minute; an empty pair is (0, -1).
struct PendingEntry {
    int32_t settingNo = 0;
    int32_t isPreBell = -1;
};

enum class AlarmLoadResult {
    Loaded,        // current layout read
    Converted,     // an older layout read and converted
    NotRead,       // absent, empty or unopenable: settings unchanged, no message
    KeptDefaults,  // unknown size, the user chose to rebuild: settings unchanged
    Quit,          // unknown size, the user chose to end the program
    Failed,        // read error after the size check: reported, settings unchanged
};

enum class OptionsLoadResult { Loaded, Converted, Defaults, WrongVersion, Failed };

class CChimkoDoc {
public:
    // Constructs the document in the fixed order: paths from the executable,
    // option defaults, the options file, setting defaults (dates of today), the
    // alarm file. exePath is the running executable's full path.
    CChimkoDoc(const std::string& exePath, platform::IPrompt& prompt, const common::IClock& clock);
    CChimkoDoc(const CChimkoDoc&) = delete;
    CChimkoDoc& operator=(const CChimkoDoc&) = delete;

    // --- members in the order the document has always kept them ---
    int32_t notifySocketCreated = 0;  // the neighbour notification socket exists
    int32_t sizeMode = 0;             // size mode of the main frame
    int32_t sizeChangePending = 0;    // the view applies sizeMode on its next tick
    int32_t confirmOnClose = 1;       // ask before closing the main window
    PendingEntry pendingSameTime[kScheduleCapacity];
    char programFolder[256] = {};  // folder of the executable, ending with '/'
    char closeBellFile[256] = {};
    int32_t fileVersion = 125;   // version word of the alarm file
    int32_t nextIsPreBell = -1;  // 1 pre-bell, 0 main bell, -1 nothing pending
    time_t nextDueTime = 0;
    int32_t nextSettingNo = 0;  // 0 = none
    int32_t scheduleCount = 0;
    ScheduleRow scheduleRows[kScheduleCapacity] = {};
    AlarmSetting settings[kSettingCount] = {};
    char optionsFilePath[260] = {};
    AlarmOptions options = {};

    // The record of setting number no (1..50), or nullptr outside that range.
    AlarmSetting* Setting(int no);
    const AlarmSetting* Setting(int no) const;

    // Alarm file (any of the four layouts in, the current layout out).
    AlarmLoadResult LoadAlarmFile(const std::string& path);
    bool SaveAlarmFile(const std::string& path);
    // Options file next to the executable.
    OptionsLoadResult LoadOptions();
    bool SaveOptions();

    // Filesystem paths of the files (the option texts are Shift-JIS).
    std::string AlarmFilePath() const;
    std::string OptionsFilePath() const;
    std::string ProgramFolder() const;
    std::string BaseName() const { return baseName_; }

    // The user answered "No" to the rebuild question: the program ends without
    // writing any file.
    bool QuitRequested() const { return quitRequested_; }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    platform::IPrompt& Prompt() { return *prompt_; }
    const common::IClock& Clock() const { return *clock_; }

    // Defaults of one setting, with the dates of the given day.
    static void ApplySettingDefaults(AlarmSetting& s, const std::tm& today);
    // Option defaults for a program folder (UTF-8, ending with '/') and base name.
    static void ApplyOptionDefaults(AlarmOptions& o, const std::string& folder, const std::string& baseName);

private:
    platform::IPrompt* prompt_;
    const common::IClock* clock_;
    std::string baseName_;
    bool quitRequested_ = false;
    bool modified_ = false;
};

// Shift-JIS text of a path field -> filesystem path.
std::string PathFromField(std::string_view sjis, const std::string& programFolder);

}  // namespace chimko
