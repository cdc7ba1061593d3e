// CChimkoDoc: Chimko's only document. It owns the fifty settings, the options
// and the state of their files.
//
// The document is data and shows nothing: its loads and saves return what
// happened, with the message for the user, and the commands over it show that
// through the prompt their caller gives (chimko/store/alarm_file_commands.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"
#include "chimko/store/path_fields.h"
#include "chimko/store/program_folders.h"
#include "chimko/store/schedule_row.h"
#include "common/local_time.h"
#include "common/status.h"
#include "platform/prompt.h"

namespace chimko {

enum class AlarmLoadResult {
    Loaded,         // current layout read
    Converted,      // an older layout read and converted
    NotRead,        // absent, empty or unopenable: settings unchanged, no message
    UnknownLayout,  // unknown size: nothing read; the caller asks whether to rebuild
    KeptDefaults,   // unknown size, the user chose to rebuild: settings unchanged
    Quit,           // unknown size, the user chose to end the program (QuitRequested() is set)
    Failed,         // read error after the size check: settings unchanged
};

// What an alarm file load did; status holds the message of Failed.
struct AlarmLoad {
    AlarmLoadResult result = AlarmLoadResult::NotRead;
    common::Status status;
};

enum class OptionsLoadResult { Loaded, Converted, Defaults, WrongVersion, Failed };

// What the options file load did; status holds the message of WrongVersion (a
// warning: the defaults stay) and of Failed (an error).
struct OptionsLoad {
    OptionsLoadResult result = OptionsLoadResult::Defaults;
    common::Status status;
};

// What the construction found in the two files, in the order it read them.
struct ConstructionLoads {
    OptionsLoad options;
    AlarmLoad alarm;
};

class CChimkoDoc {
public:
    // Constructs the document in the fixed order: paths from the executable,
    // option defaults, the options file, setting defaults (dates of today), the
    // alarm file. What the two loads found is kept in LoadsAtConstruction() for
    // the caller to report (ReportConstructionLoads). exePath is the running
    // executable's full path; it is kept as it is (any bytes, any length) for
    // the program's own files. dataFolder (ending with '/') is where those
    // files are; by default the one common::DataFolderFor chooses for the
    // executable's folder. The document itself never shows anything.
    CChimkoDoc(const std::string& exePath, const common::IClock& clock,
               const std::optional<std::string>& dataFolder = std::nullopt);
    CChimkoDoc(const CChimkoDoc&) = delete;
    CChimkoDoc& operator=(const CChimkoDoc&) = delete;

    // --- members in the order the document has always kept them ---
    // Shift-JIS record values of the program's paths, for display and for the
    // records. Empty when the path cannot be held exactly in the field (a
    // character outside Shift-JIS, bytes that are not UTF-8, or too long): the
    // files themselves are always found through ProgramFolder() and friends.
    char programFolder[256] = {};  // folder of the executable, ending with '/'
    char dataFolder[256] = {};     // folder of the program's files, ending with '/'
    int32_t fileVersion = 125;     // version word of the alarm file
    AlarmSetting settings[kSettingCount] = {};
    char optionsFilePath[260] = {};
    AlarmOptions options = {};

    // The record of setting number no (1..50), or nullptr outside that range.
    AlarmSetting* Setting(int no);
    const AlarmSetting* Setting(int no) const;

    // Alarm file (any of the four layouts in, the current layout out). A file of
    // an unknown size gives UnknownLayout and leaves the settings as they are;
    // the caller asks the rebuild question (SettleAlarmLoad). A failed
    // save leaves the file as it was; its status names the file.
    AlarmLoad LoadAlarmFile(const std::string& path);
    common::Status SaveAlarmFile(const std::string& path);
    // The alarm file at AlarmFilePath() is there but its last load failed (no
    // permission, a folder, not a regular file): the settings in memory are
    // not its settings, and the exit leaves it as it is. Cleared by a later
    // load of it or an import that succeeds, and by SettingsChangedByUser().
    bool AlarmFileUnread() const { return alarmFileUnread_; }
    // The user made settings of their own (a setting edited, the file
    // written by command): the exit may write them.
    void SettingsChangedByUser();
    // Options file next to the executable.
    OptionsLoad LoadOptions();
    common::Status SaveOptions();
    // What the constructor's loads returned.
    const ConstructionLoads& LoadsAtConstruction() const { return constructionLoads_; }

    // Real file-system paths. ProgramFolder() is the executable's folder exactly
    // as the system gave it (ending with '/'): the mail sender folder of the
    // options is taken against it. DataFolder() holds the program's files: the
    // program folder itself, or the user's data folder when the program folder
    // cannot be written (see common/data_folder.h). The options file is always
    // DataFolder() + BaseName() + ".cfg". The alarm file is alarmFilePath of the
    // options: an absolute path as stored, a relative one inside the data folder,
    // and an empty one the default file DataFolder() + BaseName() + ".alm".
    // Every other relative path of the settings and options (sounds, programs,
    // tools) lies in the data folder too, where the user copies their files.
    std::string AlarmFilePath() const;
    std::string OptionsFilePath() const;
    // Messages of an exit that nobody watched, for the next start
    // (platform/unattended.h): DataFolder() + BaseName() + "-exit-messages.txt".
    std::string ExitReportPath() const;
    const std::string& ProgramFolder() const { return folders_.programFolder; }
    const std::string& DataFolder() const { return folders_.dataFolder; }
    const std::string& BaseName() const { return folders_.baseName; }
    // The three together, for the actions that need them.
    const ProgramFolders& Folders() const { return folders_; }

    // ProgramFolders::BundledSoundPath.
    std::string BundledSoundPath(const std::string& name) const { return folders_.BundledSoundPath(name); }

    // Creates the data folder when it is missing (0700). Called once when the
    // program starts with its window, before anything can be written there.
    bool EnsureDataFolder() const;

    // Removes temporary files that a save killed half-way left next to the
    // options file and the alarm file. Called once at start-up.
    void RemoveStaleTemporaries() const;

    // The user answered "No" to the rebuild question (at start-up, on reload or
    // import): the program ends without writing any file.
    bool QuitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    const common::IClock& Clock() const { return *clock_; }

    // Defaults of one setting, with the dates of the given day.
    static void ApplySettingDefaults(AlarmSetting& s, const std::tm& today);
    // Option defaults for a program folder and a data folder (each ending with
    // '/') and a base name: the mail sender is looked for beside the program,
    // the alarm file lies in the data folder, a default sound is the data
    // folder's copy or else the program folder's, when either exists. The paths
    // are absolute when the field can hold them exactly, and otherwise relative
    // to the folder they are taken against (the mail sender folder then empty,
    // which means the program folder), so they always name the right file.
    static void ApplyOptionDefaults(AlarmOptions& o, const std::string& programFolder,
                                    const std::string& dataFolder, const std::string& baseName);

private:
    const common::IClock* clock_;
    ProgramFolders folders_;
    AlarmLoad ReadAlarmFile(const std::string& path);

    bool quitRequested_ = false;
    bool alarmFileUnread_ = false;
    ConstructionLoads constructionLoads_;
};

}  // namespace chimko
