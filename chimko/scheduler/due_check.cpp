#include "chimko/scheduler/due_check.h"

#include <algorithm>
#include <span>

#include "chimko/scheduler/schedule.h"

namespace chimko {

void RefreshSchedule(CChimkoDoc& doc, CDueQueue& queue, time_t now) {
    // Bells that are due but not yet handed over (the rest of a same-minute group,
    // or an overdue bell the next tick would ring) are not in the new table: the
    // build counts their minute as past. They stay next in line.
    // A wall clock set back never brings a bell that was handed over (or
    // passed over with it) back into the table: the build starts no earlier
    // than the due time of the last bell handed over.
    const time_t from = std::max(now, queue.LastHandOverDue());
    const std::optional<NextBell> next = queue.Next();
    std::vector<DueBell> keep;
    if (next && next->due <= from) keep = queue.NotHandedOver();

    BuildSchedule(doc, queue.Table(), from);
    SortSchedule(queue.Table());
    queue.Pick();
    // Once they have rung, the due check rebuilds and takes the new row 0.
    queue.PutBack(next ? next->due : 0, keep);
}

std::vector<ScheduleRow> BellsPassedOver(const CDueQueue& queue, time_t now) {
    std::vector<ScheduleRow> rows;
    if (!queue.Next()) return rows;
    const time_t nextDue = queue.Next()->due;
    for (const ScheduleRow& row : queue.Table().Rows()) {
        const time_t due = ScheduleRowTime(row);
        if (due > nextDue && due <= now) rows.push_back(row);
    }
    return rows;
}

DueCheck CheckDue(CDueQueue& queue, time_t tickTime) {
    DueCheck check;
    if (!queue.Next()) return check;
    check.secondsLeft = static_cast<long>(queue.Next()->due - tickTime);
    if (check.secondsLeft >= 1) {
        check.state = DueState::NotDue;
        return check;
    }
    check.state = DueState::Due;
    check.handedOver = queue.HandOver();
    return check;
}

DueSettled SettleDue(CChimkoDoc& doc, CDueQueue& queue, time_t tickTime) {
    DueSettled settled;
    // Nothing is left to hand over in this minute once the next bell has been
    // (or a rebuild inside the ring left nothing scheduled).
    const std::optional<NextBell>& next = queue.Next();
    if (next && (!next->handedOver || queue.MoveUpSameMinute())) return settled;
    settled.passedOver = BellsPassedOver(queue, tickTime);
    // The tick's own reading: a bell that fell due while the sequence ran is
    // then still ahead of the rebuild and rings on the next tick.
    RefreshSchedule(doc, queue, tickTime);
    settled.rebuilt = true;
    return settled;
}

}  // namespace chimko
