/*
 * Changes the enabled flag of one entry in the caller's settings table, as the ringing bell's
 * switch fields ask.
 */
#include "chimko/actions/switch_setting.h"

#include "chimko/store/bell_fields.h"

namespace chimko {

ActionOutcome SwitchOtherSetting(const BellInputs& bell, std::span<AlarmSetting, kSettingCount> settings) {
    const ConstBellFields f = FieldsOf(bell.setting, bell.kind);
    if (f.switchEnabled != 1) return ActionOutcome::NotEnabled;

    const int32_t target = f.switchTarget;
    const int32_t action = f.switchAction;
    // Checked before the subtraction below: 1 becomes index 0, while 0 would index before the
    // table.
    if (target < 1 || target > kSettingCount) return ActionOutcome::Failed;
    // The target may be bell.setting itself: its fields were read above.
    AlarmSetting& t = settings[target - 1];
    switch (action) {
        case 0: t.enabled = 0; break;
        case 1: t.enabled = 1; break;
        // Any nonzero flag counts as on, so flipping always leaves exactly 0 or 1.
        default: t.enabled = t.enabled == 0 ? 1 : 0; break;
    }
    return ActionOutcome::Ran;
}

}  // namespace chimko
