// One numbered alarm setting: the record stored byte for byte in the alarm file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chimko/store/alarm_layouts.h"

namespace chimko {

// Field order and widths are the file format, so a field can't be moved, resized or inserted
// without changing the layout table as well. Every text length is a multiple of four, which keeps
// each int32_t aligned without padding: title starts at 8, takes 128 bytes, and dayOffEnabled
// follows at 136.
struct AlarmSetting {
    // BuildSchedule may clear this for a one-time date, so it can change without the user editing
    // the setting.
    int32_t enabled;
    // Picks the date rule; a value outside 1..4 leaves the setting out of the schedule table.
    int32_t mode;
    char title[128];
    // Like enabled, may be cleared by BuildSchedule for a one-time date setting.
    int32_t dayOffEnabled;
    int32_t dayOffYear;
    int32_t dayOffMonth;
    int32_t dayOffDay;
    int32_t dateYear;
    int32_t dateMonth;
    // A negative day can't be placed by any date rule, so such a setting gets no row.
    int32_t dateDay;
    int32_t weekday;
    int32_t weekNumber;
    // Missing from the two oldest layouts, which is why hour sits at 176 here but at 172 there.
    int32_t cycleDays;
    int32_t hour;
    int32_t minute;
    // Repeat runs that fall on the same instant, as several can within one daylight-saving gap,
    // ring once.
    int32_t repeatEnabled;
    int32_t repeatInterval;
    int32_t repeatCount;
    // The main bell's actions start here. Each has a pre-bell twin further down, and
    // FieldMembersOf pairs the two by name.
    char mainSoundFile[256];
    int32_t mainSoundEnabled;
    char mainMessage[128];
    int32_t mainMessageEnabled;
    int32_t mainMessageAutoClose;
    // The oldest layout has none of the notify fields, for either bell.
    int32_t mainNotifyEnabled;
    char mainNotifyComputer[32];
    // Exists in the current layout only. Together with preNotifyTool it makes up the 8 bytes
    // between the record sizes 3484 and 3492.
    int32_t mainNotifyTool;
    int32_t mainNotifyLevel;
    char mainProgramFile[256];
    char mainProgramParams[256];
    int32_t mainProgramEnabled;
    int32_t mainProgramShow;
    // Master switch of the pre-bell: while it is off, ActionMarksOf reports no pre-bell action,
    // whatever the flags below hold.
    int32_t preEnabled;
    // Counted back from the instant the main bell really rings. With 10 here, a 02:30 bell moved
    // to 03:00 by a gap starting at 02:00 has its pre-bell at 01:50.
    int32_t preMinutes;
    char preSoundFile[256];
    int32_t preSoundEnabled;
    char preMessage[128];
    int32_t preMessageEnabled;
    int32_t preMessageAutoClose;
    int32_t preNotifyEnabled;
    char preNotifyComputer[32];
    int32_t preNotifyTool;
    int32_t preNotifyLevel;
    char preProgramFile[256];
    char preProgramParams[256];
    int32_t preProgramEnabled;
    int32_t preProgramShow;
    // From here on the main and pre groups alternate per action, so no fixed distance leads from a
    // main field to its twin: mainSoundFile to preSoundFile is 968 bytes, mainMailEnabled to
    // preMailEnabled only 660.
    int32_t mainMailEnabled;
    char mainMailTo[128];
    char mainMailAddress[256];
    int32_t mainMailAppendBody;
    int32_t mainMailAttachEnabled;
    char mainMailAttachFile[256];
    int32_t mainMailHeader;
    int32_t mainMailFooter;
    int32_t preMailEnabled;
    char preMailTo[128];
    char preMailAddress[256];
    int32_t preMailAppendBody;
    int32_t preMailAttachEnabled;
    char preMailAttachFile[256];
    int32_t preMailHeader;
    int32_t preMailFooter;
    // The switch and kitchen groups share one action mark, toolbox; either flag sets it.
    int32_t mainSwitchEnabled;
    int32_t mainSwitchTarget;
    int32_t mainSwitchAction;
    int32_t preSwitchEnabled;
    int32_t preSwitchTarget;
    int32_t preSwitchAction;
    int32_t mainKitchenEnabled;
    int32_t mainKitchenSlot;
    int32_t mainKitchenTime;
    int32_t preKitchenEnabled;
    int32_t preKitchenSlot;
    int32_t preKitchenTime;
};

// Every field sits where the layout table says, with the table's size.
#define CHIMKO_CHECK_ALARM_FIELD(f)                                                       \
    static_assert(offsetof(AlarmSetting, f) == AlarmFieldOffset(#f) &&                    \
                      sizeof(AlarmSetting::f) == static_cast<size_t>(AlarmFieldSize(#f)), \
                  "AlarmSetting::" #f " differs from the layout table")
// Catches a field appended at the end, which would leave every offset checked below unchanged.
static_assert(sizeof(AlarmSetting) == kAlarmRecordSizes[0]);
// The field's name is also the lookup key, so it must be spelled as in the table; an unknown name
// yields -1 and fails to compile.
CHIMKO_CHECK_ALARM_FIELD(enabled);
CHIMKO_CHECK_ALARM_FIELD(mode);
CHIMKO_CHECK_ALARM_FIELD(title);
CHIMKO_CHECK_ALARM_FIELD(dayOffEnabled);
CHIMKO_CHECK_ALARM_FIELD(dayOffYear);
CHIMKO_CHECK_ALARM_FIELD(dayOffMonth);
CHIMKO_CHECK_ALARM_FIELD(dayOffDay);
CHIMKO_CHECK_ALARM_FIELD(dateYear);
CHIMKO_CHECK_ALARM_FIELD(dateMonth);
CHIMKO_CHECK_ALARM_FIELD(dateDay);
CHIMKO_CHECK_ALARM_FIELD(weekday);
CHIMKO_CHECK_ALARM_FIELD(weekNumber);
CHIMKO_CHECK_ALARM_FIELD(cycleDays);
CHIMKO_CHECK_ALARM_FIELD(hour);
CHIMKO_CHECK_ALARM_FIELD(minute);
CHIMKO_CHECK_ALARM_FIELD(repeatEnabled);
CHIMKO_CHECK_ALARM_FIELD(repeatInterval);
CHIMKO_CHECK_ALARM_FIELD(repeatCount);
CHIMKO_CHECK_ALARM_FIELD(mainSoundFile);
CHIMKO_CHECK_ALARM_FIELD(mainSoundEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainMessage);
CHIMKO_CHECK_ALARM_FIELD(mainMessageEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainMessageAutoClose);
CHIMKO_CHECK_ALARM_FIELD(mainNotifyEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainNotifyComputer);
CHIMKO_CHECK_ALARM_FIELD(mainNotifyTool);
CHIMKO_CHECK_ALARM_FIELD(mainNotifyLevel);
CHIMKO_CHECK_ALARM_FIELD(mainProgramFile);
CHIMKO_CHECK_ALARM_FIELD(mainProgramParams);
CHIMKO_CHECK_ALARM_FIELD(mainProgramEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainProgramShow);
// Swapping two neighbours of equal width, such as preEnabled and preMinutes, keeps the record
// size; only these offset checks notice it.
CHIMKO_CHECK_ALARM_FIELD(preEnabled);
CHIMKO_CHECK_ALARM_FIELD(preMinutes);
CHIMKO_CHECK_ALARM_FIELD(preSoundFile);
CHIMKO_CHECK_ALARM_FIELD(preSoundEnabled);
CHIMKO_CHECK_ALARM_FIELD(preMessage);
CHIMKO_CHECK_ALARM_FIELD(preMessageEnabled);
CHIMKO_CHECK_ALARM_FIELD(preMessageAutoClose);
CHIMKO_CHECK_ALARM_FIELD(preNotifyEnabled);
CHIMKO_CHECK_ALARM_FIELD(preNotifyComputer);
CHIMKO_CHECK_ALARM_FIELD(preNotifyTool);
CHIMKO_CHECK_ALARM_FIELD(preNotifyLevel);
CHIMKO_CHECK_ALARM_FIELD(preProgramFile);
CHIMKO_CHECK_ALARM_FIELD(preProgramParams);
CHIMKO_CHECK_ALARM_FIELD(preProgramEnabled);
CHIMKO_CHECK_ALARM_FIELD(preProgramShow);
CHIMKO_CHECK_ALARM_FIELD(mainMailEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainMailTo);
CHIMKO_CHECK_ALARM_FIELD(mainMailAddress);
CHIMKO_CHECK_ALARM_FIELD(mainMailAppendBody);
CHIMKO_CHECK_ALARM_FIELD(mainMailAttachEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainMailAttachFile);
CHIMKO_CHECK_ALARM_FIELD(mainMailHeader);
CHIMKO_CHECK_ALARM_FIELD(mainMailFooter);
CHIMKO_CHECK_ALARM_FIELD(preMailEnabled);
CHIMKO_CHECK_ALARM_FIELD(preMailTo);
CHIMKO_CHECK_ALARM_FIELD(preMailAddress);
CHIMKO_CHECK_ALARM_FIELD(preMailAppendBody);
CHIMKO_CHECK_ALARM_FIELD(preMailAttachEnabled);
CHIMKO_CHECK_ALARM_FIELD(preMailAttachFile);
CHIMKO_CHECK_ALARM_FIELD(preMailHeader);
CHIMKO_CHECK_ALARM_FIELD(preMailFooter);
CHIMKO_CHECK_ALARM_FIELD(mainSwitchEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainSwitchTarget);
CHIMKO_CHECK_ALARM_FIELD(mainSwitchAction);
CHIMKO_CHECK_ALARM_FIELD(preSwitchEnabled);
CHIMKO_CHECK_ALARM_FIELD(preSwitchTarget);
CHIMKO_CHECK_ALARM_FIELD(preSwitchAction);
CHIMKO_CHECK_ALARM_FIELD(mainKitchenEnabled);
CHIMKO_CHECK_ALARM_FIELD(mainKitchenSlot);
CHIMKO_CHECK_ALARM_FIELD(mainKitchenTime);
CHIMKO_CHECK_ALARM_FIELD(preKitchenEnabled);
CHIMKO_CHECK_ALARM_FIELD(preKitchenSlot);
CHIMKO_CHECK_ALARM_FIELD(preKitchenTime);
#undef CHIMKO_CHECK_ALARM_FIELD

// This many current records take 50 * 3492 = 174600 bytes.
constexpr int kSettingCount = 50;

}  // namespace chimko
