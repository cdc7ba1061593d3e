// The ring action that switches another setting on or off.
#pragma once

#include "chimko/actions/action_result.h"
#include "chimko/store/chimko_doc.h"

namespace chimko {

// What a bell of setting settingNo does to the enabled flag of its switch
// target: action 0 clears it, 1 sets it, any other value flips it. The target
// may be the ringing setting itself.
//
// Returns NotEnabled when the switch is off for this bell kind (or settingNo is
// not 1..50), Failed when the target is not 1..50 (nothing changes), else Ran.
// The schedule is not rebuilt here.
ActionOutcome SwitchOtherSetting(CChimkoDoc& doc, int settingNo, BellKind kind);

}  // namespace chimko
