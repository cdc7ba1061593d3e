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
    // Only the mail step returns this: a mail hand-off file could not be read
    // or written. The mail step shows nothing: its result carries the message
    // (chimko/actions/mail_handoff.h), whoever runs the bell's steps shows it,
    // and the rest of the bell does not run.
    FileError,
};

}  // namespace chimko
