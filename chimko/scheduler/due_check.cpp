#include "chimko/scheduler/due_check.h"

#include "chimko/scheduler/schedule.h"

namespace chimko {

void RefreshSchedule(CChimkoDoc& doc, time_t now, IScheduleHost& host) {
    // Bells that are due but not yet handed over (the rest of a same-minute group,
    // or an overdue bell the next tick would ring) are not in the new table: the
    // build counts their minute as past. They stay next in line.
    PendingEntry keep[kScheduleCapacity];
    int kept = 0;
    const time_t due = doc.nextDueTime;
    if (doc.nextSettingNo >= 1 && due <= now) {
        if (doc.nextIsPreBell != -1) keep[kept++] = PendingEntry{doc.nextSettingNo, doc.nextIsPreBell};
        for (const PendingEntry& p : doc.pendingSameTime) {
            if (p.settingNo != 0 && kept < kScheduleCapacity) keep[kept++] = p;
        }
    }

    BuildSchedule(doc, now);
    SortSchedule(doc);
    host.FillLists();
    PickNextDue(doc);

    if (kept > 0) {
        // Once they have rung, the due check rebuilds and takes the new row 0.
        doc.nextDueTime = due;
        doc.nextSettingNo = keep[0].settingNo;
        doc.nextIsPreBell = keep[0].isPreBell;
        for (int i = 0; i < kScheduleCapacity; ++i) {
            doc.pendingSameTime[i] = i + 1 < kept ? keep[i + 1] : PendingEntry{};
        }
    }
}

bool ClaimDueEntry(CChimkoDoc& doc, FiringSlot& slot) {
    if (doc.nextIsPreBell == -1 || slot.firingIsPreBell != -1) return false;
    slot.firingSettingNo = doc.nextSettingNo;
    slot.firingIsPreBell = doc.nextIsPreBell;
    doc.nextIsPreBell = -1;
    return true;
}

bool TakePendingSameTime(CChimkoDoc& doc) {
    for (PendingEntry& p : doc.pendingSameTime) {
        if (p.settingNo == 0) continue;
        doc.nextSettingNo = p.settingNo;
        doc.nextIsPreBell = p.isPreBell;
        p = PendingEntry{};
        return true;
    }
    return false;
}

DueState CheckDue(CChimkoDoc& doc, FiringSlot& slot, time_t tickTime, IScheduleHost& host,
                  long* secondsLeft) {
    if (doc.nextSettingNo < 1) return DueState::NothingScheduled;
    const long s = static_cast<long>(doc.nextDueTime - tickTime);
    if (secondsLeft) *secondsLeft = s;
    if (s >= 1) return DueState::NotDue;

    // The firing sequence may run a nested loop in which further ticks take
    // entries and rebuild; the state is read afresh after it returns.
    if (ClaimDueEntry(doc, slot)) host.FireBell();
    if (doc.nextIsPreBell == -1 && !TakePendingSameTime(doc)) {
        // The tick's own reading: a bell that fell due while the sequence ran is
        // then still ahead of the rebuild and rings on the next tick.
        RefreshSchedule(doc, tickTime, host);
    }
    return DueState::Due;
}

}  // namespace chimko
