/*
 * Takes the next due bell from the front of the schedule, queues the rest of its minute and gives
 * them out singly. Pick needs a sorted table; HandOver then fills the slot, and MoveUpSameMinute
 * readies the following bell. PutBack belongs after Pick, which would discard what it restored.
 */
#include "chimko/scheduler/due_queue.h"

#include <algorithm>

#include "chimko/scheduler/schedule.h"

namespace chimko {

void CDueQueue::Pick() {
    const std::span<const ScheduleRow> sortedRows = table_.Rows();
    next_.reset();
    sameMinute_.clear();
    if (sortedRows.empty()) return;
    const ScheduleRow& first = sortedRows.front();
    const int settingNo = ScheduleRowSettingNo(first);
    // A front row without a usable number leaves nothing scheduled, whatever rows follow.
    if (settingNo < 1) return;
    next_ = NextBell{ScheduleRowTime(first), DueBell{settingNo, ScheduleRowBellKind(first)}, false};
    for (const ScheduleRow& row : sortedRows.subspan(1)) {
        if (ScheduleRowTime(row) != next_->due) break;
        sameMinute_.push_back(DueBell{ScheduleRowSettingNo(row), ScheduleRowBellKind(row)});
    }
}

std::vector<DueBell> CDueQueue::NotHandedOver() const {
    std::vector<DueBell> bells;
    if (!next_) return bells;
    if (!next_->handedOver) bells.push_back(next_->bell);
    bells.insert(bells.end(), sameMinute_.begin(), sameMinute_.end());
    return bells;
}

void CDueQueue::PutBack(time_t due, const std::vector<DueBell>& bells) {
    if (bells.empty()) return;
    next_ = NextBell{due, bells.front(), false};
    sameMinute_.assign(bells.begin() + 1, bells.end());
}

std::optional<DueBell> CDueQueue::HandOver() {
    // The flag outlasts the slot, so freeing the slot does not offer the same bell again.
    if (!next_ || next_->handedOver || slot_) return std::nullopt;
    slot_ = next_->bell;
    next_->handedOver = true;
    // The maximum keeps this mark from moving back for an earlier due time.
    lastHandOverDue_ = std::max(lastHandOverDue_, next_->due);
    return slot_;
}

bool CDueQueue::MoveUpSameMinute() {
    if (!next_ || sameMinute_.empty()) return false;
    next_->bell = sameMinute_.front();
    next_->handedOver = false;
    sameMinute_.erase(sameMinute_.begin());
    return true;
}

}  // namespace chimko
