// The fields of one bell in the records. An AlarmSetting holds every action
// field twice, once for the main bell and once for the pre-bell, and the
// options hold a default sound and a message time for each; FieldsOf and
// OptionFieldsOf give those of one kind, so that no caller picks between the
// two itself. The records keep their layout: these are views into them.
#pragma once

#include <type_traits>

#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"

namespace chimko {

// References into one record (Record is AlarmSetting or const AlarmSetting),
// valid as long as the record is. Names are those of the record without the
// "main" / "pre" in front.
template <typename Record>
struct BasicBellFields {
    template <typename Member>
    using Ref = std::conditional_t<std::is_const_v<Record>, const Member&, Member&>;

    Ref<decltype(AlarmSetting::mainSoundFile)> soundFile;
    Ref<int32_t> soundEnabled;
    Ref<decltype(AlarmSetting::mainMessage)> message;
    Ref<int32_t> messageEnabled;
    Ref<int32_t> messageAutoClose;
    Ref<int32_t> notifyEnabled;
    Ref<decltype(AlarmSetting::mainNotifyComputer)> notifyComputer;
    Ref<int32_t> notifyTool;
    Ref<int32_t> notifyLevel;
    Ref<decltype(AlarmSetting::mainProgramFile)> programFile;
    Ref<decltype(AlarmSetting::mainProgramParams)> programParams;
    Ref<int32_t> programEnabled;
    Ref<int32_t> programShow;
    Ref<int32_t> mailEnabled;
    Ref<decltype(AlarmSetting::mainMailTo)> mailTo;
    Ref<decltype(AlarmSetting::mainMailAddress)> mailAddress;
    Ref<int32_t> mailAppendBody;
    Ref<int32_t> mailAttachEnabled;
    Ref<decltype(AlarmSetting::mainMailAttachFile)> mailAttachFile;
    Ref<int32_t> mailHeader;
    Ref<int32_t> mailFooter;
    Ref<int32_t> switchEnabled;
    Ref<int32_t> switchTarget;
    Ref<int32_t> switchAction;
    Ref<int32_t> kitchenEnabled;
    Ref<int32_t> kitchenSlot;
    Ref<int32_t> kitchenTime;
};

using BellFields = BasicBellFields<AlarmSetting>;
using ConstBellFields = BasicBellFields<const AlarmSetting>;

// The main-bell or pre-bell fields of s.
BellFields FieldsOf(AlarmSetting& s, BellKind kind);
ConstBellFields FieldsOf(const AlarmSetting& s, BellKind kind);

// The options of one bell kind.
struct BellOptionFields {
    const decltype(AlarmOptions::defaultMainSound)& defaultSound;  // used when the setting names no sound
    const int32_t& messageSeconds;  // the message window closes itself after this long
};

BellOptionFields OptionFieldsOf(const AlarmOptions& o, BellKind kind);

}  // namespace chimko
