/*
 * Changes only the enabled flag of the target setting, whose number and action come from the
 * ringing setting's fields for the given bell kind.
 */
#include "chimko/actions/switch_setting.h"

#include "chimko/store/bell_fields.h"

namespace chimko {

ActionOutcome SwitchOtherSetting(CChimkoDoc& doc, int settingNo, BellKind kind) {
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return ActionOutcome::NotEnabled;
    const ConstBellFields f = FieldsOf(*s, kind);
    if (f.switchEnabled != 1) return ActionOutcome::NotEnabled;

    AlarmSetting* t = doc.Setting(f.switchTarget);
    if (t == nullptr) return ActionOutcome::Failed;
    switch (f.switchAction) {
        case 0: t->enabled = 0; break;
        case 1: t->enabled = 1; break;
        // Any nonzero flag flips to 0: a stored 5 becomes 0, and the next flip gives 1.
        default: t->enabled = t->enabled == 0 ? 1 : 0; break;
    }
    return ActionOutcome::Ran;
}

}  // namespace chimko
