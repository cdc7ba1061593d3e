// The ring action that switches another setting on or off.
#pragma once

#include <span>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"

namespace chimko {

// What a bell does to the enabled flag of its switch target in settings (the
// table of all settings, setting n at index n - 1): action 0 clears it, 1 sets
// it, any other value flips it. The target may be the ringing setting itself.
//
// Returns NotEnabled when the switch is off for this bell kind, Failed when
// the target is not 1..50 (nothing changes), else Ran. The schedule is not
// rebuilt here.
ActionOutcome SwitchOtherSetting(const BellInputs& bell, std::span<AlarmSetting, kSettingCount> settings);

}  // namespace chimko
