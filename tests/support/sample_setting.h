// Settings records for the tests. SampleSetting, for the settings dialog and
// its logic: every
// field differs from its default and from its neighbours, texts use
// double-byte characters whose second byte is a backslash, one field keeps
// stale bytes after its terminator, and some values cannot be shown by their
// combos (a switch target outside 1..50, a kitchen time with tenths, one
// beyond what the combo shows).
#pragma once

#include <cstring>
#include <string_view>

#include "chimko/store/alarm_setting.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace testsupport {

inline chimko::AlarmSetting SampleSetting() {
    auto text = [](auto& field, std::string_view utf8) {
        common::SetFieldText(field, common::Utf8ToSjisLossy(utf8));
    };
    chimko::AlarmSetting s;
    std::memset(&s, 0, sizeof s);
    s.enabled = 1;
    s.mode = 3;
    text(s.title, "朝の会議 ソ表能");
    s.dayOffEnabled = 1;
    s.dayOffYear = 2027;
    s.dayOffMonth = 11;
    s.dayOffDay = 23;
    s.dateYear = 2027;
    s.dateMonth = 4;
    s.dateDay = 30;
    s.weekday = 6;
    s.weekNumber = 3;
    s.cycleDays = 14;
    s.hour = 27;
    s.minute = 45;
    s.repeatEnabled = 1;
    s.repeatInterval = 15;
    s.repeatCount = 4;
    common::SetFieldText(s.mainSoundFile, "/snd/main.wav");
    s.mainSoundEnabled = 1;
    text(s.mainMessage, "起きて");
    s.mainMessageEnabled = 1;
    s.mainMessageAutoClose = 1;
    s.mainNotifyEnabled = 1;
    common::SetFieldText(s.mainNotifyComputer, "pc-c");
    s.mainNotifyTool = 3;
    s.mainNotifyLevel = 3999;
    common::SetFieldText(s.mainProgramFile, "/bin/prog");
    common::SetFieldText(s.mainProgramParams, "-a 'b c'");
    s.mainProgramEnabled = 1;
    s.mainProgramShow = 2;
    s.preEnabled = 1;
    s.preMinutes = 720;
    common::SetFieldText(s.preSoundFile, "/snd/pre.mid");
    s.preSoundEnabled = 1;
    text(s.preMessage, "予鈴です");
    s.preMessageEnabled = 1;
    s.preMessageAutoClose = 0;
    s.preNotifyEnabled = 1;
    std::memcpy(s.preNotifyComputer, "pc\0stale", 8);
    s.preNotifyTool = 4;
    s.preNotifyLevel = -1;
    common::SetFieldText(s.preProgramFile, "/bin/pre");
    s.preProgramEnabled = 1;
    s.preProgramShow = 1;
    s.mainMailEnabled = 1;
    text(s.mainMailTo, "山田");
    common::SetFieldText(s.mainMailAddress, "yamada@example.com");
    s.mainMailAppendBody = 1;
    s.mainMailAttachEnabled = 1;
    common::SetFieldText(s.mainMailAttachFile, "/tmp/a.pdf");
    s.mainMailHeader = 0;
    s.mainMailFooter = 1;
    s.preMailEnabled = 1;
    common::SetFieldText(s.preMailTo, "B");
    common::SetFieldText(s.preMailAddress, "b@example.com");
    s.preMailAppendBody = 0;
    s.preMailAttachEnabled = 1;
    s.preMailHeader = 1;
    s.preMailFooter = 0;
    s.mainSwitchEnabled = 1;
    s.mainSwitchTarget = 77;  // outside 1..50: kept as typed
    s.mainSwitchAction = 1;
    s.preSwitchEnabled = 1;
    s.preSwitchTarget = 12;
    s.preSwitchAction = 2;
    s.mainKitchenEnabled = 1;
    s.mainKitchenSlot = 1;
    s.mainKitchenTime = 4255;  // tenths that the combo cannot show
    s.preKitchenEnabled = 1;
    s.preKitchenSlot = 0;
    s.preKitchenTime = 900000;  // beyond what the combo shows
    return s;
}

// A setting due at hh:mm every day with nothing but what a test turns on.
inline void QuietSetting(chimko::AlarmSetting& s, int hour, int minute, std::string_view titleUtf8) {
    s.enabled = 1;
    s.mode = 1;
    s.hour = hour;
    s.minute = minute;
    s.preEnabled = 0;
    s.repeatEnabled = 0;
    s.dayOffEnabled = 0;
    s.mainKitchenEnabled = s.mainSwitchEnabled = s.mainMailEnabled = 0;
    s.mainProgramEnabled = s.mainSoundEnabled = s.mainNotifyEnabled = s.mainMessageEnabled = 0;
    common::SetFieldText(s.title, common::Utf8ToSjisLossy(titleUtf8));
}

}  // namespace testsupport
