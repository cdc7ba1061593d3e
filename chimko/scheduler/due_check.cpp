#include "chimko/scheduler/due_check.h"

#include "chimko/scheduler/schedule.h"

#include <algorithm>

namespace chimko {

void RefreshSchedule(CChimkoDoc& doc, time_t now, IScheduleHost& host) {
    // Bells that are due but not yet handed over (the rest of a same-minute group,
    // or an overdue bell the next tick would ring) are not in the new table: the
    // build counts their minute as past. They stay next in line.
    // A wall clock set back never brings a bell that was handed over (or
    // passed over with it) back into the table: the build starts no earlier
    // than the due time of the last bell handed over.
    const time_t from = std::max(now, doc.lastHandedOverDue);
    DueBell keep[kScheduleCapacity];
    int kept = 0;
    const time_t due = doc.nextDueTime;
    if (doc.nextSettingNo >= 1 && due <= from) {
        if (doc.nextKind) keep[kept++] = DueBell{doc.nextSettingNo, *doc.nextKind};
        for (const std::optional<DueBell>& p : doc.pendingSameTime) {
            if (p && kept < kScheduleCapacity) keep[kept++] = *p;
        }
    }

    BuildSchedule(doc, from);
    SortSchedule(doc);
    host.FillLists();
    PickNextDue(doc);

    if (kept > 0) {
        // Once they have rung, the due check rebuilds and takes the new row 0.
        doc.nextDueTime = due;
        doc.nextSettingNo = keep[0].settingNo;
        doc.nextKind = keep[0].kind;
        for (int i = 0; i < kScheduleCapacity; ++i) {
            doc.pendingSameTime[i] = i + 1 < kept ? std::optional<DueBell>(keep[i + 1]) : std::nullopt;
        }
    }
}

std::vector<ScheduleRow> BellsPassedOver(const CChimkoDoc& doc, time_t now) {
    std::vector<ScheduleRow> rows;
    if (doc.nextSettingNo < 1) return rows;
    const int n = std::clamp(doc.scheduleCount, 0, kScheduleCapacity);
    for (int i = 0; i < n; ++i) {
        const time_t due = ScheduleRowTime(doc.scheduleRows[i]);
        if (due > doc.nextDueTime && due <= now) rows.push_back(doc.scheduleRows[i]);
    }
    return rows;
}

bool ClaimDueEntry(CChimkoDoc& doc, FiringSlot& slot) {
    if (!doc.nextKind || slot) return false;
    slot = DueBell{doc.nextSettingNo, *doc.nextKind};
    doc.nextKind.reset();
    doc.lastHandedOverDue = std::max(doc.lastHandedOverDue, doc.nextDueTime);
    return true;
}

bool TakePendingSameTime(CChimkoDoc& doc) {
    for (std::optional<DueBell>& p : doc.pendingSameTime) {
        if (!p) continue;
        doc.nextSettingNo = p->settingNo;
        doc.nextKind = p->kind;
        p.reset();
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
    if (!doc.nextKind && !TakePendingSameTime(doc)) {
        const std::vector<ScheduleRow> passed = BellsPassedOver(doc, tickTime);
        if (!passed.empty()) host.PassedOver(passed);
        // The tick's own reading: a bell that fell due while the sequence ran is
        // then still ahead of the rebuild and rings on the next tick.
        RefreshSchedule(doc, tickTime, host);
    }
    return DueState::Due;
}

}  // namespace chimko
