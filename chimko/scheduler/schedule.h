// Occurrence calculation: the execution schedule table built from the settings.
#pragma once

#include <ctime>

#include "chimko/scheduler/due_queue.h"
#include "chimko/store/chimko_doc.h"

namespace chimko {

// Recomputes the table from doc's settings for the time now: one main row
// per enabled setting and a pre-bell row when that lies in the future. May clear
// enabled / dayOffEnabled of one-time date settings (stored in the document).
//
// Every row holds a real local date and time: a main bell is never at or before
// the minute of now, a pre-bell row is strictly after now. Settings that no date
// rule can place (a mode outside 1..4, a negative day of month, an occurrence
// outside the years 1..9999) are left out of the table.
//
// Across daylight-saving changes the date rules still count civil days, and
// each bell rings once: a bell whose clock time the clock skips that day rings
// at the first instant after the gap (02:30 on a day that goes from 02:00 to
// 03:00 rings at 03:00, and its row says 03:00); one whose clock time comes
// twice rings the first time. A bell counts as past once the instant it rings
// at has come, so neither a rebuild in the hour after a gap nor one in the
// second pass of a repeated hour skips or repeats it. Repeat runs that land on
// the same instant (several in one gap) ring once; pre-bells count their
// minutes back from the instant of their main bell.
void BuildSchedule(CChimkoDoc& doc, ScheduleTable& table, time_t now);

// Orders the rows by date, then by ten bytes from the time field (signed byte
// compare), keeping the build order of equal rows.
void SortSchedule(ScheduleTable& table);

// The instant the row's bell rings: the first time the clock shows the date
// and time texts of the row at second 0 (common::FirstLocalTime).
time_t ScheduleRowTime(const ScheduleRow& row);

// Setting number after the kind letter of a row (0 when there is none).
int ScheduleRowSettingNo(const ScheduleRow& row);

// True for a pre-bell row (kind "*nn").
inline bool IsPreBellRow(const ScheduleRow& row) { return row.kind[0] == '*'; }

// The bell a row rings.
inline BellKind ScheduleRowBellKind(const ScheduleRow& row) {
    return IsPreBellRow(row) ? BellKind::Pre : BellKind::Main;
}

}  // namespace chimko
