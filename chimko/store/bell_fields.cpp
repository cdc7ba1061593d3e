#include "chimko/store/bell_fields.h"

namespace chimko {

namespace {

// The one place that pairs the record's main-bell and pre-bell fields.
template <typename Record>
BasicBellFields<Record> FieldsOfRecord(Record& s, BellKind kind) {
    if (kind == BellKind::Pre) {
        return {
            .soundFile = s.preSoundFile,
            .soundEnabled = s.preSoundEnabled,
            .message = s.preMessage,
            .messageEnabled = s.preMessageEnabled,
            .messageAutoClose = s.preMessageAutoClose,
            .notifyEnabled = s.preNotifyEnabled,
            .notifyComputer = s.preNotifyComputer,
            .notifyTool = s.preNotifyTool,
            .notifyLevel = s.preNotifyLevel,
            .programFile = s.preProgramFile,
            .programParams = s.preProgramParams,
            .programEnabled = s.preProgramEnabled,
            .programShow = s.preProgramShow,
            .mailEnabled = s.preMailEnabled,
            .mailTo = s.preMailTo,
            .mailAddress = s.preMailAddress,
            .mailAppendBody = s.preMailAppendBody,
            .mailAttachEnabled = s.preMailAttachEnabled,
            .mailAttachFile = s.preMailAttachFile,
            .mailHeader = s.preMailHeader,
            .mailFooter = s.preMailFooter,
            .switchEnabled = s.preSwitchEnabled,
            .switchTarget = s.preSwitchTarget,
            .switchAction = s.preSwitchAction,
            .kitchenEnabled = s.preKitchenEnabled,
            .kitchenSlot = s.preKitchenSlot,
            .kitchenTime = s.preKitchenTime,
        };
    }
    return {
        .soundFile = s.mainSoundFile,
        .soundEnabled = s.mainSoundEnabled,
        .message = s.mainMessage,
        .messageEnabled = s.mainMessageEnabled,
        .messageAutoClose = s.mainMessageAutoClose,
        .notifyEnabled = s.mainNotifyEnabled,
        .notifyComputer = s.mainNotifyComputer,
        .notifyTool = s.mainNotifyTool,
        .notifyLevel = s.mainNotifyLevel,
        .programFile = s.mainProgramFile,
        .programParams = s.mainProgramParams,
        .programEnabled = s.mainProgramEnabled,
        .programShow = s.mainProgramShow,
        .mailEnabled = s.mainMailEnabled,
        .mailTo = s.mainMailTo,
        .mailAddress = s.mainMailAddress,
        .mailAppendBody = s.mainMailAppendBody,
        .mailAttachEnabled = s.mainMailAttachEnabled,
        .mailAttachFile = s.mainMailAttachFile,
        .mailHeader = s.mainMailHeader,
        .mailFooter = s.mainMailFooter,
        .switchEnabled = s.mainSwitchEnabled,
        .switchTarget = s.mainSwitchTarget,
        .switchAction = s.mainSwitchAction,
        .kitchenEnabled = s.mainKitchenEnabled,
        .kitchenSlot = s.mainKitchenSlot,
        .kitchenTime = s.mainKitchenTime,
    };
}

}  // namespace

BellFields FieldsOf(AlarmSetting& s, BellKind kind) { return FieldsOfRecord(s, kind); }

ConstBellFields FieldsOf(const AlarmSetting& s, BellKind kind) { return FieldsOfRecord(s, kind); }

BellOptionFields OptionFieldsOf(const AlarmOptions& o, BellKind kind) {
    if (kind == BellKind::Pre)
        return {.defaultSound = o.defaultPreSound, .messageSeconds = o.preMessageSeconds};
    return {.defaultSound = o.defaultMainSound, .messageSeconds = o.mainMessageSeconds};
}

}  // namespace chimko
