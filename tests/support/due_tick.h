// One clock tick of the due check as the main window runs it: CheckDue, the
// bell it handed over rings (ring(bell) stands in for the firing sequence and
// frees the slot when it would), then SettleDue.
#pragma once

#include <ctime>
#include <utility>

#include "chimko/scheduler/due_check.h"

namespace scheduler_test {

struct DueTickOutcome {
    chimko::DueCheck check;
    chimko::DueSettled settled;
};

template <typename Ring>
DueTickOutcome RunDueTick(chimko::CChimkoDoc& doc, chimko::CDueQueue& queue, time_t tickTime, Ring&& ring) {
    DueTickOutcome o;
    o.check = chimko::CheckDue(queue, tickTime);
    if (o.check.state != chimko::DueState::Due) return o;
    if (o.check.handedOver) std::forward<Ring>(ring)(*o.check.handedOver);
    o.settled = chimko::SettleDue(doc, queue, tickTime);
    return o;
}

}  // namespace scheduler_test
