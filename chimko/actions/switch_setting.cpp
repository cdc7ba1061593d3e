#include "chimko/actions/switch_setting.h"

namespace chimko {

int SwitchOtherSetting(CChimkoDoc& doc, int settingNo, int isPreBell) {
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return kActionNotEnabled;
    const bool pre = isPreBell != 0;
    const int32_t enabled = pre ? s->preSwitchEnabled : s->mainSwitchEnabled;
    const int32_t target = pre ? s->preSwitchTarget : s->mainSwitchTarget;
    const int32_t action = pre ? s->preSwitchAction : s->mainSwitchAction;
    if (enabled != 1) return kActionNotEnabled;

    AlarmSetting* t = doc.Setting(target);
    if (t == nullptr) return kActionFailed;
    switch (action) {
        case 0: t->enabled = 0; break;
        case 1: t->enabled = 1; break;
        default: t->enabled = t->enabled == 0 ? 1 : 0; break;
    }
    return RanResult(pre);
}

}  // namespace chimko
