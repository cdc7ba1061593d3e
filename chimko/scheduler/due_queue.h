// CDueQueue: the coming bells and their hand-over to the firing sequence. It
// holds the execution schedule table, the next due bell (row 0 of the table),
// the further bells of its minute in table order, the due time of the latest
// bell handed over, and the one-entry hand-over slot.
//
// A bell is handed over into the slot only while the slot is free: the firing
// sequence releases it after its switch step, so that a later bell can ring
// while an earlier one still waits for the user, and no bell is handed over
// twice.
#pragma once

#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include "chimko/store/bell_kind.h"
#include "chimko/store/schedule_row.h"

namespace chimko {

// The bell due next and whether it has been handed over.
struct NextBell {
    time_t due = 0;
    DueBell bell;
    bool handedOver = false;
    bool operator==(const NextBell&) const = default;
};

class CDueQueue {
public:
    // The next due bell; empty when nothing is scheduled. It stays the next
    // bell once handed over, until the next of its minute moves up or the
    // table is rebuilt.
    const std::optional<NextBell>& Next() const { return next_; }
    // The bells of the next bell's minute still behind it, in table order.
    const std::vector<DueBell>& SameMinute() const { return sameMinute_; }

    // The execution schedule (BuildSchedule, SortSchedule write it).
    ScheduleTable& Table() { return table_; }
    const ScheduleTable& Table() const { return table_; }

    // Row 0 of the sorted table becomes the next bell, the further rows of its
    // minute wait behind it. An empty table: nothing is scheduled.
    void Pick();

    // The bells of the next bell's minute that have not been handed over: the
    // next bell unless it has been, then those behind it.
    std::vector<DueBell> NotHandedOver() const;
    // After a rebuild: bells that were due at due and not handed over stay
    // first in line, ahead of the new table's rows.
    void PutBack(time_t due, const std::vector<DueBell>& bells);

    // Hands the next bell over into the slot when it has not been and the
    // slot is free; returns it then.
    std::optional<DueBell> HandOver();
    // The next bell of the same minute becomes the next bell; false when none waits.
    bool MoveUpSameMinute();

    // Due time of the latest bell handed over: after the wall clock is set
    // back, no bell up to it rings a second time.
    time_t LastHandOverDue() const { return lastHandOverDue_; }

    // The bell handed over and not yet released by its firing sequence.
    FiringSlot& Slot() { return slot_; }
    const FiringSlot& Slot() const { return slot_; }
    // Frees the slot (a new set of settings: whatever rang from the old one is done with it).
    void ReleaseSlot() { slot_.reset(); }

private:
    ScheduleTable table_;
    std::optional<NextBell> next_;
    std::vector<DueBell> sameMinute_;
    time_t lastHandOverDue_ = 0;
    FiringSlot slot_;
};

}  // namespace chimko
