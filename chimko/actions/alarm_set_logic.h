// What the alarm settings dialog decides, without any window: the values the
// dialog holds while it runs and how they come from and go back to an
// AlarmSetting, the combo texts and their conversions, the checks made on OK,
// the tab captions, and the dialog's buttons that set times and dates or try
// an action out. Which control is enabled when is the dialog's own table
// (chimko/ui/alarm_set_dlg.cpp).
//
// Texts of the combos are UTF-8 (what the controls show); text fields of the
// record stay Shift-JIS.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"
#include "common/local_time.h"
#include "platform/launch.h"
#include "platform/prompt.h"

namespace chimko {

class CSoundPlayer;

// The controls of the settings dialog, by their template numbers.
enum class AlarmSetCtl : int {
    // upper half
    SettingNo = 1016,
    Enabled = 1014,
    Title = 1011,
    ModeDaily = 1025,
    ModeWeekday = 1026,
    Weekday = 1033,
    WeekNumber = 1140,
    ModeDate = 1027,
    Date = 1077,
    DateToday = 1078,
    CycleDays = 1212,
    ModeMonthDay = 1094,
    MonthDay = 1096,
    Hour = 1023,
    Minute = 1008,
    MinutesFromNow = 1138,
    SetFromNow = 1137,
    RepeatEnabled = 1151,
    RepeatInterval = 1153,
    RepeatCount = 1152,
    DayOffEnabled = 1149,
    DayOff = 1150,
    DayOffToday = 1156,
    PreEnabled = 1015,
    PreMinutes = 1009,
    DayRange = 1157,
    KitchenLabel = 1214,
    Tab = 1130,
    // page 0, sound
    MainSoundEnabled = 1018,
    MainSoundBrowse = 1124,
    MainSoundFile = 1010,
    MainSoundStop = 1058,
    MainSoundPlay = 1044,
    PreSoundEnabled = 1021,
    PreSoundBrowse = 1127,
    PreSoundFile = 1013,
    PreSoundStop = 1059,
    PreSoundPlay = 1045,
    // page 1, message and neighbour notice
    MainMessageEnabled = 1020,
    MainMessageAutoClose = 1050,
    MainNotifyEnabled = 1200,
    MainNotifyTool = 1223,
    MainNotifyComputer = 1202,
    MainNotifyLevel = 1204,
    MainNotifyLevelSpin = 1207,
    MainMessage = 1019,
    PreMessageEnabled = 1022,
    PreMessageAutoClose = 1049,
    PreNotifyEnabled = 1201,
    PreNotifyTool = 1224,
    PreNotifyComputer = 1203,
    PreNotifyLevel = 1205,
    PreNotifyLevelSpin = 1206,
    PreMessage = 1012,
    // page 2, program
    MainProgramEnabled = 1063,
    MainProgramTest = 1071,
    MainProgramBrowse = 1125,
    MainProgramFile = 1069,
    MainParamsBrowse = 1126,
    MainProgramParams = 1064,
    MainShowNormal = 1166,
    MainShowMinimized = 1167,
    MainShowMaximized = 1168,
    PreProgramEnabled = 1066,
    PreProgramTest = 1072,
    PreProgramBrowse = 1128,
    PreProgramFile = 1067,
    PreParamsBrowse = 1129,
    PreProgramParams = 1068,
    PreShowNormal = 1169,
    PreShowMinimized = 1170,
    PreShowMaximized = 1171,
    // page 3, alarm mail
    MainMailEnabled = 1118,
    MainAddressBook = 1106,
    MainMailTo = 1107,
    MainMailAddress = 1108,
    MainMailHeader = 1144,
    MainMailFooter = 1145,
    MainAttachEnabled = 1122,
    MainAttachBrowse = 1119,
    MainAttachFile = 1123,
    MainAppendBody = 1121,
    MainBodyEdit = 1120,
    MainMailTest = 1111,
    PreMailEnabled = 1131,
    PreAddressBook = 1112,
    PreMailTo = 1109,
    PreMailAddress = 1110,
    PreMailHeader = 1146,
    PreMailFooter = 1147,
    PreAttachEnabled = 1132,
    PreAttachBrowse = 1133,
    PreAttachFile = 1134,
    PreAppendBody = 1135,
    PreBodyEdit = 1136,
    PreMailTest = 1113,
    // page 4, toolbox
    MainSwitchEnabled = 1184,
    MainSwitchTarget = 1186,
    MainSwitchTargetSpin = 1188,
    MainSwitchAction = 1190,
    MainKitchenEnabled = 1192,
    MainKitchenSlot = 1194,
    MainKitchenTime = 1193,
    PreSwitchEnabled = 1185,
    PreSwitchTarget = 1187,
    PreSwitchTargetSpin = 1189,
    PreSwitchAction = 1191,
    PreKitchenEnabled = 1195,
    PreKitchenSlot = 1196,
    PreKitchenTime = 1197,
};

// The five pages of the dialog's tab, in tab order.
enum AlarmSetPage : int { kPageSound = 0, kPageMessage, kPageProgram, kPageMail, kPageToolbox, kPageCount };

// --- limits of the upper half (Shift-JIS bytes for texts) ---
inline constexpr size_t kTitleMaxBytes = 120;
inline constexpr size_t kWeekdayMaxBytes = 8;
inline constexpr size_t kFileMaxBytes = 250;     // sound, program and parameter edits
inline constexpr size_t kMessageMaxBytes = 120;  // extra message texts
inline constexpr size_t kComboMaxBytes = 32;     // switch action combos
struct IntRange {
    int min, max;
};
inline constexpr IntRange kWeekNumberRange{0, 6};
inline constexpr IntRange kCycleDaysRange{0, 365};
inline constexpr IntRange kMonthDayRange{0, 31};
inline constexpr IntRange kHourRange{0, 33};
inline constexpr IntRange kMinuteRange{0, 59};
inline constexpr IntRange kMinutesFromNowRange{0, 1440};
inline constexpr IntRange kRepeatIntervalRange{1, 720};
inline constexpr IntRange kRepeatCountRange{2, 288};
inline constexpr IntRange kPreMinutesRange{1, 720};
inline constexpr IntRange kNotifyLevelRange{-1, 3999};
inline constexpr IntRange kSwitchTargetSpinRange{1, 50};

// What the dialog holds while it runs, beyond the record fields it edits
// directly (the record's ints and Shift-JIS texts live in `setting`).
struct AlarmSetMembers {
    AlarmSetting setting{};
    // Picker of the one-shot date (mode 3): the stored date when it can be
    // shown, else today.
    int pickerYear = 0, pickerMonth = 0, pickerDay = 0;
    // The day-of-month box of mode 4.
    int monthDay = 0;
    int minutesFromNow = 0;
    // Combo texts (UTF-8); of the pairs [0] main bell, [1] pre-bell (ComboSide).
    std::string weekdayText;
    std::string notifyToolText[2];
    std::string switchActionText[2];
    std::string kitchenSlotText[2];
    std::string kitchenTimeText[2];
};

// The index of a bell's combo texts in the members' pairs.
constexpr size_t ComboSide(BellKind kind) { return kind == BellKind::Pre ? 1 : 0; }

// The dialog's start: the members for a setting, the options and today's
// local date. The mode becomes 1 unless it is 2, 3 or 4; a notification tool
// code outside 0..4 becomes 0; both mail flags are cleared when the options
// do not use the mail sender.
AlarmSetMembers MembersFromSetting(const AlarmSetting& s, const AlarmOptions& options, const std::tm& today);

// The record that OK stores: the members' record with the dates taken from the
// pickers (mode 4: the day from the box) and the combos converted. A combo
// whose text is still what the start showed keeps the stored value, so a value
// the combo cannot show (a weekday of 9, a kitchen time with tenths) is not
// lost by an OK without edits. The day-off date is in the members' record.
AlarmSetting SettingFromMembers(const AlarmSetMembers& now, const AlarmSetMembers& atStart);

// --- combo texts ---
// The letters of the weekdays, Sunday first.
inline constexpr char kWeekdayLetters[] = "日月火水木金土";
std::vector<std::string> WeekdayItems();
// The weekday-th letter (1 = "日"); "" outside 1..7.
std::string WeekdayText(int weekday);
// 1 + the position at which the whole text first occurs in the letters; 1
// (Sunday) for an empty text or one that does not occur.
int WeekdayFromText(std::string_view utf8);

std::vector<std::string> NotifyToolItems();  // "0:標準" .. "4:予備"
// The digit value of the first character; 0 when it is not a digit.
int NotifyToolFromText(std::string_view utf8);

std::vector<std::string> SwitchActionItems();  // "を無効にする", "を有効にする", "を反転する"
std::string SwitchActionText(int action);      // "" outside 0..2
// "無効" gives 0, else "有効" 1, else 2.
int SwitchActionFromText(std::string_view utf8);

std::vector<std::string> KitchenSlotItems();  // "本鈴Event", "予鈴Event", "台所標準"
std::string KitchenSlotText(int slot);        // "" outside 0..2
// "本鈴Event" gives 0, else "予鈴Event" 1, else 2.
int KitchenSlotFromText(std::string_view utf8);

// The kitchen time items from the option kitchenTimes (UTF-8).
std::vector<std::string> KitchenTimeItems(const AlarmOptions& options);

// The non-empty registered computer names (UTF-8), in their order.
std::vector<std::string> ComputerNameItems(const AlarmOptions& options);

// "一日の範囲： %d:00 ～ %d:59" for the logical day of the options.
std::string DayRangeText(const AlarmOptions& options);

// --- OK ---
// The questions and refusals of OK for the record OK would store, asked
// through prompt. True when the dialog may close; false when it stays open
// (a refusal, or Cancel to a question).
bool ConfirmOk(const AlarmSetting& s, int settingNo, const AlarmOptions& options, platform::IPrompt& prompt);

// --- tab captions ---
// The caption of a tab page: a mark for the main bell and one for the
// pre-bell, "●" when that side is in use and "○" when not (the pre-bell side
// counts only while the pre-bell is on).
std::string TabCaption(int page, const AlarmSetting& s);

// --- buttons ---
// "本鈴セット": hour and minute of now + minutes (the seconds dropped); an hour
// before the day start hour gets 24 added, so it belongs to the current
// logical day.
void SetMainBellFromNow(AlarmSetting& s, int minutes, time_t now, const AlarmOptions& options);

// "今日/明日(+SHIFT)": the date on which the current logical day began, or with
// shift the date of the next logical day (tm_year, tm_mon, tm_mday valid).
std::tm LogicalToday(time_t now, bool shift, const AlarmOptions& options);

// Where the dialog's files are and how it reaches the world.
struct AlarmSetContext {
    // File-system paths ending with '/'. programFolder is the executable's
    // folder (CChimkoDoc::ProgramFolder), against which the mail sender folder
    // is taken; sounds, programs and mail texts lie in the data folder (see
    // CChimkoDoc::DataFolder).
    std::string programFolder;
    std::string dataFolder;
    std::string dataFolderField;  // the data folder as Shift-JIS record text ("" when not storable)
    platform::IPrompt* prompt = nullptr;
    platform::IShellOpener* shell = nullptr;
    const common::IClock* clock = nullptr;
    // The address-book editor the dialog's address-book buttons open (see CAlarmSetDlg::addressBookEditor).
    std::function<bool(const std::string&, const std::string&, std::string&, std::string&)>
        addressBookEditor{};
};

// "＞": plays the bell's sound file, or the option's default when the field is
// empty. A file that does not exist is reported and nothing plays; otherwise a
// sound the player still plays is stopped first. Returns whether it played.
bool PreviewSound(const AlarmSetting& s, BellKind kind, const AlarmOptions& options, CSoundPlayer& player,
                  const AlarmSetContext& ctx);

// "起動テスト": starts the bell's program as a bell would, or for the reserved
// shutdown name asks first and starts the shutdown tool with its own
// parameters. True only when the shutdown tool was started: the dialog then
// ends as cancelled.
bool RunProgramTest(const AlarmSetting& s, BellKind kind, const AlarmOptions& options,
                    const AlarmSetContext& ctx);

// "送信テスト": hands the bell's mail to the mail sender, shown normally.
// Problems are reported through the prompt. Returns whether the sender started.
bool RunMailTest(const AlarmSetting& s, int settingNo, BellKind kind, const AlarmOptions& options,
                 const AlarmSetContext& ctx);

// "本文追加編集": opens the bell's extra body file (created empty when absent)
// in the text editor. Returns whether the editor was started.
bool EditExtraBody(const AlarmSetting& s, int settingNo, BellKind kind, const AlarmSetContext& ctx);

}  // namespace chimko
