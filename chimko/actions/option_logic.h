// What the options dialog decides, without any window: the values it holds
// while it runs and how they come from and go back to AlarmOptions, the
// adjustments made when it is shown, the mail sender's checks (the chosen
// executable and its presence on OK) and the sound previews.
//
// Texts of the members are Shift-JIS, like the option fields they come from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chimko/actions/alarm_set_logic.h"
#include "chimko/store/alarm_options.h"

namespace chimko {

class CSoundPlayer;

// The controls of the options dialog, by their template numbers.
enum class OptionCtl : int {
    DayStartHour = 1007,
    DayStartHourSpin = 1089,
    MainSound = 1005,
    PreSound = 1006,
    MainMessageSeconds = 1043,
    MainMessageSecondsSpin = 1091,
    PreMessageSeconds = 1042,
    PreMessageSecondsSpin = 1092,
    Nec98Workaround = 1062,
    KitchenMessageSeconds = 1044,
    KitchenMessageSecondsSpin = 1093,
    KitchenSound = 1008,
    KitchenTimes = 1088,
    UseMailSender = 1118,
    MailSenderFolder = 1142,
    MailSenderBrowse = 1143,
    TitleAlwaysClock = 1158,
    StartMinimized = 1159,
    KitchenSettingNo = 1173,
    KitchenSettingNoSpin = 1174,
    AlarmFilePath = 1178,
    AlarmFileBrowse = 1179,
    SaveAlarmFile = 1180,
    ExtendedViewAtStart = 1218,
    MainSoundStop = 1060,
    PreSoundStop = 1061,
    KitchenSoundStop = 1063,
    MainSoundPlay = 1047,
    PreSoundPlay = 1046,
    KitchenSoundPlay = 1048,
};

// --- limits (Shift-JIS bytes for texts) ---
inline constexpr IntRange kDayStartHourRange{0, 10};
inline constexpr IntRange kMessageSecondsRange{10, 21600};
inline constexpr IntRange kKitchenSettingNoRange{1, 50};
inline constexpr size_t kOptionPathMaxBytes = 255;  // sounds, mail sender folder, alarm file
inline constexpr size_t kKitchenTimesMaxBytes = 127;

// Shown in an empty kitchen time list (it differs from the option default).
inline constexpr char kKitchenTimesPreset[] = "1.00 / 3.00 / 5.00 / 10.00 / 15.00 ";

// The three sounds of the dialog, each with its "＞" and "□".
enum class OptionSound { Main, Pre, Kitchen };

// The options the dialog edits, in its exchange order. Check boxes hold the
// stored value (0 / 1 as a rule); texts are Shift-JIS.
struct OptionMembers {
    int dayStartHour = 0;
    std::string defaultMainSound;
    std::string defaultPreSound;
    int mainMessageSeconds = 0;
    int preMessageSeconds = 0;
    int nec98Workaround = 0;
    int kitchenMessageSeconds = 0;
    std::string kitchenSound;
    std::string kitchenTimes;
    int useMailSender = 0;
    std::string mailSenderFolder;
    int titleAlwaysClock = 0;  // 0 / 1 whatever the options hold
    int startMinimized = 0;
    int kitchenSettingNo = 0;
    std::string alarmFilePath;
    int saveAlarmFile = 0;
    int extendedViewAtStart = 0;

    bool operator==(const OptionMembers&) const = default;
};

// The copy into the dialog.
OptionMembers MembersFromOptions(const AlarmOptions& options);

// The copy back on OK. Only the dialog's fields change; a text equal to its
// field's text leaves the field byte for byte as it was (stale bytes after the
// terminator included), a changed one is stored with the bytes after it zeroed.
void MembersToOptions(const OptionMembers& m, AlarmOptions& options);

// What showing the dialog does to the members: display times below 10 become
// 10, and an empty kitchen time list gets kKitchenTimesPreset.
void PrepareForDisplay(OptionMembers& m);

// A check box value for OK: the stored value while the box shows what it
// showed at the start (a box shows a value as checked when it is 1), else 1
// or 0 as the box is now.
int CheckValue(int stored, bool checkedNow);

// --- mail sender ---
// The mail sender folder of an executable chosen in the folder browser: its
// folder (ending with '/') when its file name is the mail sender's, letter
// case aside; nothing for any other file.
std::optional<std::string> MailSenderFolderOfChoice(const std::string& chosenPath);
// Shown when the browser's choice is not the mail sender (UTF-8).
extern const char kNotMailSenderText[];

// The check of OK: the mail sender is to be used, but its executable in the
// folder (SenderExePath) does not exist. programFolder resolves a relative or
// Windows folder as everywhere.
bool MailSenderMissing(const OptionMembers& m, const std::string& programFolder);
// Shown when it fails; the check box is cleared (UTF-8).
extern const char kMailSenderMissingText[];

// --- previews ---
// The Shift-JIS text of a sound member.
const std::string& SoundMember(const OptionMembers& m, OptionSound which);

// "＞": plays the file a sound member names when it exists (a sound the player
// still plays is stopped first); nothing happens for an empty text or a file
// that does not exist. A relative or Windows path lies in the data folder.
// Returns whether it played.
bool PreviewOptionSound(std::string_view sjisPath, const std::string& dataFolder, CSoundPlayer& player);

}  // namespace chimko
