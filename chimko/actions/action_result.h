// Outcomes of the ring actions: every step of a bell reports through one of
// these, and nothing else. Which bell a step ran for is the caller's to know:
// the outcome does not repeat it.
#pragma once

#include "chimko/store/bell_kind.h"

namespace chimko {

enum class ActionOutcome {
    Ran,         // ran for the bell
    NotEnabled,  // not enabled in the setting for this bell kind; nothing done
    Failed,      // enabled, but could not run (missing file, bad target); nothing done
    // Only the mail step returns this: writing the mail hand-off files failed
    // and the error has already been shown to the user. The rest of the bell
    // does not run.
    FileError,
};

}  // namespace chimko
