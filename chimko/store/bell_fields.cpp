/*
 * Gives callers the fields of one bell, main or pre, without their choosing between the twin
 * members themselves. FieldsOf binds references into the caller's record through the member
 * pointers of FieldMembersOf, so nothing is copied and writes through BellFields change the
 * record. ActionMarksOf reads its flags through the same views, and Letters turns the marks into
 * text.
 */
#include "chimko/store/bell_fields.h"

namespace chimko {

namespace {

// Record is deduced as const for a const setting, which makes each s.*m member const too, so one
// body serves both the writable and the read-only view.
template <typename View, typename Record>
View FieldsOfRecord(Record& s, BellKind kind) {
    const BellFieldMembers m = FieldMembersOf(kind);
    return {
        .soundFile = s.*m.soundFile,
        .soundEnabled = s.*m.soundEnabled,
        .message = s.*m.message,
        .messageEnabled = s.*m.messageEnabled,
        .messageAutoClose = s.*m.messageAutoClose,
        .notifyEnabled = s.*m.notifyEnabled,
        .notifyComputer = s.*m.notifyComputer,
        .notifyTool = s.*m.notifyTool,
        .notifyLevel = s.*m.notifyLevel,
        .programFile = s.*m.programFile,
        .programParams = s.*m.programParams,
        .programEnabled = s.*m.programEnabled,
        .programShow = s.*m.programShow,
        .mailEnabled = s.*m.mailEnabled,
        .mailTo = s.*m.mailTo,
        .mailAddress = s.*m.mailAddress,
        .mailAppendBody = s.*m.mailAppendBody,
        .mailAttachEnabled = s.*m.mailAttachEnabled,
        .mailAttachFile = s.*m.mailAttachFile,
        .mailHeader = s.*m.mailHeader,
        .mailFooter = s.*m.mailFooter,
        .switchEnabled = s.*m.switchEnabled,
        .switchTarget = s.*m.switchTarget,
        .switchAction = s.*m.switchAction,
        .kitchenEnabled = s.*m.kitchenEnabled,
        .kitchenSlot = s.*m.kitchenSlot,
        .kitchenTime = s.*m.kitchenTime,
    };
}

}  // namespace

BellFields FieldsOf(AlarmSetting& s, BellKind kind) { return FieldsOfRecord<BellFields>(s, kind); }

ConstBellFields FieldsOf(const AlarmSetting& s, BellKind kind) {
    return FieldsOfRecord<ConstBellFields>(s, kind);
}

BellOptionFields OptionFieldsOf(const AlarmOptions& o, BellKind kind) {
    // The result refers into o and must not outlive it.
    if (kind == BellKind::Pre)
        return {.defaultSound = o.defaultPreSound, .messageSeconds = o.preMessageSeconds};
    return {.defaultSound = o.defaultMainSound, .messageSeconds = o.mainMessageSeconds};
}

std::string ActionMarks::Letters(BellKind kind) const {
    const char* letters = kind == BellKind::Pre ? "sdpmt" : "SDPMT";
    // Must stay in the order of the letters above, since both are read by the same index: sound
    // and mail of a pre-bell give "s__m_".
    const bool on[] = {sound, dialog, program, mail, toolbox};
    std::string out = "_____";
    for (size_t i = 0; i < out.size(); ++i) {
        if (on[i]) out[i] = letters[i];
    }
    return out;
}

ActionMarks ActionMarksOf(const AlarmSetting& s, BellKind kind, FlagReading actions, FlagReading preSwitch) {
    // The pre-bell's switch has its own reading: a stored 2 is on for NonZero but off for One,
    // which returns all marks false.
    if (kind == BellKind::Pre && !IsOn(s.preEnabled, preSwitch)) return {};
    const ConstBellFields f = FieldsOf(s, kind);
    auto on = [actions](int32_t v) { return IsOn(v, actions); };
    return {
        .sound = on(f.soundEnabled),
        .dialog = on(f.messageEnabled) || on(f.notifyEnabled),
        .program = on(f.programEnabled),
        .mail = on(f.mailEnabled),
        .toolbox = on(f.switchEnabled) || on(f.kitchenEnabled),
    };
}

}  // namespace chimko
