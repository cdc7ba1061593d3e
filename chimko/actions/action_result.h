// Results of the ring actions: every step of a bell reports through one of
// these small codes, and nothing else.
#pragma once

namespace chimko {

enum ActionResult : int {
    kActionRanMain = 0,     // ran for a main bell
    kActionRanPre = 1,      // ran for a pre-bell
    kActionNotEnabled = 2,  // not enabled in the setting for this bell kind; nothing done
    kActionFailed = 3,      // enabled, but could not run (missing file, bad target); nothing done
    // Only the mail step returns this: writing the mail hand-off files failed
    // and the error has already been shown to the user. The rest of the bell
    // does not run.
    kActionFileError = 4,
};

// The result of an action that ran: 0 for a main bell, 1 for a pre-bell.
constexpr int RanResult(bool isPreBell) { return isPreBell ? kActionRanPre : kActionRanMain; }

}  // namespace chimko
