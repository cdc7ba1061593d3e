// The fields of one bell in the records. An AlarmSetting holds every action
// field twice, once for the main bell and once for the pre-bell, and the
// options hold a default sound and a message time for each; FieldsOf and
// OptionFieldsOf give those of one kind, so that no caller picks between the
// two itself. The records keep their layout: these are views into them.
#pragma once

#include <cstdint>
#include <string>

#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"

namespace chimko {

// The action fields of one bell, each held as Ref<type of the field>. Names
// are those of the record without the "main" / "pre" in front.
template <template <typename> class Ref>
struct BasicBellFields {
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

namespace bell_fields_detail {
template <typename Field>
using Writable = Field&;
template <typename Field>
using ReadOnly = const Field&;
template <typename Field>
using Member = Field AlarmSetting::*;
}  // namespace bell_fields_detail

// References into one record, valid as long as the record is.
using BellFields = BasicBellFields<bell_fields_detail::Writable>;
using ConstBellFields = BasicBellFields<bell_fields_detail::ReadOnly>;
// The record's members of one bell, for code that names a field once for
// both kinds before it has a record (a dialog's binding table).
using BellFieldMembers = BasicBellFields<bell_fields_detail::Member>;

// The main-bell or pre-bell fields of s.
BellFields FieldsOf(AlarmSetting& s, BellKind kind);
ConstBellFields FieldsOf(const AlarmSetting& s, BellKind kind);

// The members of the main-bell or pre-bell fields: the one place that pairs
// the record's main-bell and pre-bell fields (FieldsOf is made from it).
constexpr BellFieldMembers FieldMembersOf(BellKind kind) {
    using S = AlarmSetting;
    if (kind == BellKind::Pre) {
        return {
            .soundFile = &S::preSoundFile,
            .soundEnabled = &S::preSoundEnabled,
            .message = &S::preMessage,
            .messageEnabled = &S::preMessageEnabled,
            .messageAutoClose = &S::preMessageAutoClose,
            .notifyEnabled = &S::preNotifyEnabled,
            .notifyComputer = &S::preNotifyComputer,
            .notifyTool = &S::preNotifyTool,
            .notifyLevel = &S::preNotifyLevel,
            .programFile = &S::preProgramFile,
            .programParams = &S::preProgramParams,
            .programEnabled = &S::preProgramEnabled,
            .programShow = &S::preProgramShow,
            .mailEnabled = &S::preMailEnabled,
            .mailTo = &S::preMailTo,
            .mailAddress = &S::preMailAddress,
            .mailAppendBody = &S::preMailAppendBody,
            .mailAttachEnabled = &S::preMailAttachEnabled,
            .mailAttachFile = &S::preMailAttachFile,
            .mailHeader = &S::preMailHeader,
            .mailFooter = &S::preMailFooter,
            .switchEnabled = &S::preSwitchEnabled,
            .switchTarget = &S::preSwitchTarget,
            .switchAction = &S::preSwitchAction,
            .kitchenEnabled = &S::preKitchenEnabled,
            .kitchenSlot = &S::preKitchenSlot,
            .kitchenTime = &S::preKitchenTime,
        };
    }
    return {
        .soundFile = &S::mainSoundFile,
        .soundEnabled = &S::mainSoundEnabled,
        .message = &S::mainMessage,
        .messageEnabled = &S::mainMessageEnabled,
        .messageAutoClose = &S::mainMessageAutoClose,
        .notifyEnabled = &S::mainNotifyEnabled,
        .notifyComputer = &S::mainNotifyComputer,
        .notifyTool = &S::mainNotifyTool,
        .notifyLevel = &S::mainNotifyLevel,
        .programFile = &S::mainProgramFile,
        .programParams = &S::mainProgramParams,
        .programEnabled = &S::mainProgramEnabled,
        .programShow = &S::mainProgramShow,
        .mailEnabled = &S::mainMailEnabled,
        .mailTo = &S::mainMailTo,
        .mailAddress = &S::mainMailAddress,
        .mailAppendBody = &S::mainMailAppendBody,
        .mailAttachEnabled = &S::mainMailAttachEnabled,
        .mailAttachFile = &S::mainMailAttachFile,
        .mailHeader = &S::mainMailHeader,
        .mailFooter = &S::mainMailFooter,
        .switchEnabled = &S::mainSwitchEnabled,
        .switchTarget = &S::mainSwitchTarget,
        .switchAction = &S::mainSwitchAction,
        .kitchenEnabled = &S::mainKitchenEnabled,
        .kitchenSlot = &S::mainKitchenSlot,
        .kitchenTime = &S::mainKitchenTime,
    };
}

// The options of one bell kind.
struct BellOptionFields {
    const decltype(AlarmOptions::defaultMainSound)& defaultSound;  // used when the setting names no sound
    const int32_t& messageSeconds;  // the message window closes itself after this long
};

BellOptionFields OptionFieldsOf(const AlarmOptions& o, BellKind kind);

// --- action marks ------------------------------------------------------------

// Which stored values of a yes/no field mean yes: 1 only, or any value but 0
// (a file may hold any int there, and the readers differ).
enum class FlagReading { One, NonZero };

constexpr bool IsOn(int32_t value, FlagReading reading) {
    return reading == FlagReading::NonZero ? value != 0 : value == 1;
}

// The actions a bell takes, as the lists and the settings dialog's tabs mark
// them: S sound, D confirmation message or neighbour notice, P program, M alarm
// mail, T toolbox (switching a setting or starting a kitchen timer).
struct ActionMarks {
    bool sound = false, dialog = false, program = false, mail = false, toolbox = false;

    // "SDPMT" for the main bell, "sdpmt" for the pre-bell, "_" in place of
    // each action not taken.
    std::string Letters(BellKind kind) const;
};

// The marks of the bell `kind` of s, its action fields read as `actions`
// says. A pre-bell takes none of its actions unless its switch (preEnabled),
// read as `preSwitch` says, is on.
ActionMarks ActionMarksOf(const AlarmSetting& s, BellKind kind, FlagReading actions, FlagReading preSwitch);

}  // namespace chimko
