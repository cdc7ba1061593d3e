// The per-tick due check: hands each due bell over exactly once through the
// view's one-entry firing slot, same-minute bells one per tick, then one rebuild.
#pragma once

#include <ctime>
#include <optional>
#include <vector>

#include "chimko/store/chimko_doc.h"

namespace chimko {

// The view's hand-over slot: the bell handed over and not yet released by its
// firing sequence; empty when free.
using FiringSlot = std::optional<DueBell>;

// What the due check needs from the view.
class IScheduleHost {
public:
    virtual ~IScheduleHost() = default;
    // Command 1038: runs the firing sequence, which takes the slot (and frees it).
    virtual void FireBell() = 0;
    // Refills both lists from the table (does nothing while the size mode is not 0).
    virtual void FillLists() = 0;
    // Bells the wall clock jumped over (BellsPassedOver), once, just before
    // the rebuild drops them from the table. Never called with an empty list.
    virtual void PassedOver(const std::vector<ScheduleRow>& rows) { (void)rows; }
};

// The rows of the table due after the next due bell's minute and no later
// than now. On an ordinary tick there are none: the next due bell rings on its
// second and the table is rebuilt at once. After the wall clock jumped forward
// (a resume from suspend, a clock set ahead) the earliest bell rings late and
// the rebuild from now would drop these without a word.
std::vector<ScheduleRow> BellsPassedOver(const CChimkoDoc& doc, time_t now);

// BuildSchedule, SortSchedule, host.FillLists, PickNextDue. Bells that were due
// at now but not yet handed over stay the next due entries (a rebuild in the
// middle of a same-minute group, for example on a user's OK, loses none).
// The table is built from now, or from doc.lastHandedOverDue when the wall
// clock has been set back before it, so that no bell rings twice.
void RefreshSchedule(CChimkoDoc& doc, time_t now, IScheduleHost& host);

// Claims the next due entry into a free slot; returns true when it did.
bool ClaimDueEntry(CChimkoDoc& doc, FiringSlot& slot);

// Moves the first pending same-minute entry into nextSettingNo / nextKind;
// false when there is none.
bool TakePendingSameTime(CChimkoDoc& doc);

enum class DueState { NothingScheduled, NotDue, Due };

// The due check of one tick (command 1148, after the texts are renewed):
// returns NotDue with secondsLeft >= 1 while the bell is still to come.
DueState CheckDue(CChimkoDoc& doc, FiringSlot& slot, time_t tickTime, IScheduleHost& host,
                  long* secondsLeft = nullptr);

}  // namespace chimko
