// Occurrence calculation: the execution schedule table of the document.
#pragma once

#include <ctime>

#include "chimko/store/chimko_doc.h"

namespace chimko {

// Recomputes doc.scheduleRows / doc.scheduleCount for the time now: one main row
// per enabled setting and a pre-bell row when that lies in the future. May clear
// enabled / dayOffEnabled of one-time date settings (stored in the document).
void BuildSchedule(CChimkoDoc& doc, time_t now);

// Orders the rows by date, then by ten bytes from the time field (signed byte
// compare), keeping the build order of equal rows.
void SortSchedule(CChimkoDoc& doc);

// Takes row 0 as the next due entry (nextDueTime, nextSettingNo, nextIsPreBell)
// and the further rows of the same minute into pendingSameTime.
void PickNextDue(CChimkoDoc& doc);

}  // namespace chimko
