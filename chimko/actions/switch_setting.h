// The ring action that switches another setting on or off.
#pragma once

#include "chimko/actions/action_result.h"
#include "chimko/store/chimko_doc.h"

namespace chimko {

// What a bell of setting settingNo (isPreBell 0 / 1) does to the enabled flag
// of its switch target: action 0 clears it, 1 sets it, any other value flips
// it. The target may be the ringing setting itself.
//
// Returns kActionNotEnabled when the switch is off for this bell kind (or
// settingNo is not 1..50), kActionFailed when the target is not 1..50 (nothing
// changes), else RanResult(isPreBell). The schedule is not rebuilt here.
int SwitchOtherSetting(CChimkoDoc& doc, int settingNo, int isPreBell);

}  // namespace chimko
