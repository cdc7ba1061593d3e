// The per-tick due check: hands each due bell over exactly once through the
// one-entry hand-over slot of the due queue, same-minute bells one per tick,
// then one rebuild of the execution schedule.
//
// A tick of the view: CheckDue; the bell it hands over rings (its firing
// sequence frees the slot); then, when the tick was due, SettleDue. The
// firing sequence may run a nested loop in which further ticks do the same.
#pragma once

#include <ctime>
#include <optional>
#include <vector>

#include "chimko/scheduler/due_queue.h"
#include "chimko/store/chimko_doc.h"

namespace chimko {

// The rows of the table due after the next due bell's minute and no later
// than now. On an ordinary tick there are none: the next due bell rings on its
// second and the table is rebuilt at once. After the wall clock jumped forward
// (a resume from suspend, a clock set ahead) the earliest bell rings late and
// the rebuild from now would drop these without a word.
std::vector<ScheduleRow> BellsPassedOver(const CDueQueue& queue, time_t now);

// BuildSchedule, SortSchedule and the pick of the next due bell. Bells that
// were due at now but not yet handed over stay the next due ones (a rebuild
// in the middle of a same-minute group, for example on a user's OK, loses
// none). The table is built from now, or from the due time of the last bell
// handed over when the wall clock has been set back before it, so that no
// bell rings twice. The caller refills the lists from the new table.
void RefreshSchedule(CChimkoDoc& doc, CDueQueue& queue, time_t now);

enum class DueState { NothingScheduled, NotDue, Due };

// What the due check of one tick found.
struct DueCheck {
    DueState state = DueState::NothingScheduled;
    // Seconds to the next bell (NotDue: at least 1; Due: 0 or less).
    long secondsLeft = 0;
    // The bell handed over into the slot this tick: the caller rings it.
    std::optional<DueBell> handedOver;
};

// The due check of one tick (after the texts are renewed).
DueCheck CheckDue(CDueQueue& queue, time_t tickTime);

// What the end of a due tick did.
struct DueSettled {
    // The table was rebuilt (the caller refills the lists).
    bool rebuilt = false;
    // The bells the wall clock jumped over (BellsPassedOver), listed once by
    // the caller; the rebuild has dropped them from the table.
    std::vector<ScheduleRow> passedOver;
};

// The end of a tick that CheckDue found due, once the bell it handed over has
// rung (the state is read afresh: the ring may have run further ticks): the
// next bell of the minute moves up, or, when the next bell has been handed
// over and none is left behind it, the table is rebuilt from tickTime. A bell that fell
// due while the sequence ran is then still ahead of the rebuild and rings on
// the next tick.
DueSettled SettleDue(CChimkoDoc& doc, CDueQueue& queue, time_t tickTime);

}  // namespace chimko
