// Schedule build and sort at exact dates and times (local time of Tokyo, which has
// no daylight saving, unless a test says otherwise).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "support/fake_prompt.h"
#include "support/scheduler_test_doc.h"

using chimko::AlarmSetting;
using chimko::CChimkoDoc;
using chimko::ScheduleRow;

namespace {

using scheduler_test::T;
using scheduler_test::TestDoc;
using scheduler_test::UseTimeZone;

// Enables setting no with a mode and main-bell time; title "s<no>".
AlarmSetting& Use(CChimkoDoc& doc, int no, int mode, int hour, int minute) {
    // Settings are numbered from 1, the array from 0.
    AlarmSetting& s = doc.settings[no - 1];
    s.enabled = 1;
    s.mode = mode;
    s.hour = hour;
    s.minute = minute;
    // The title tells in the expected rows which setting a row came from, and it settles the order
    // of rows with the same time.
    common::SetFieldText(s.title, "s" + std::to_string(no));
    return s;
}

// The year counts as well as month and day, so a day off skips one single date and not the same
// date of each year. The date is that of the logical day, which for an early hour is the evening
// before.
void DayOff(AlarmSetting& s, int y, int m, int d) {
    s.dayOffEnabled = 1;
    s.dayOffYear = y;
    s.dayOffMonth = m;
    s.dayOffDay = d;
}

// With a cycle above 0 the date is the start and the bell comes back every that many days; with 0
// it rings on that one date and is over.
void Date3(AlarmSetting& s, int y, int m, int d, int cycle) {
    s.dateYear = y;
    s.dateMonth = m;
    s.dateDay = d;
    s.cycleDays = cycle;
}

// Row texts are stored as Shift-JIS; converting them lets the expected rows be written as plain
// literals.
std::string U(std::string_view sjis) { return common::SjisToUtf8Lossy(sjis); }

// "kind date time | extended date time | title", in UTF-8.
std::string RowText(const ScheduleRow& r) {
    // The left half is the calendar date and time, the right half the same instant told by the
    // logical day, where hours run on past 24.
    return U(common::FieldText(r.kind)) + " " + U(common::FieldText(r.date)) + " " +
           U(common::FieldText(r.time)) + " | " + U(common::FieldText(r.extendedDate)) + " " +
           U(common::FieldText(r.extendedTime)) + " | " + U(common::FieldText(r.title));
}

std::vector<std::string> Rows(const chimko::ScheduleTable& table) {
    std::vector<std::string> out;
    for (const ScheduleRow& r : table.Rows()) out.push_back(RowText(r));
    return out;
}

// The build also writes to t.doc when a one-time date is over, so callers that look at a setting
// afterwards see the changed one.
std::vector<std::string> BuildAndSort(TestDoc& t, time_t now) {
    chimko::BuildSchedule(t.doc, t.table, now);
    chimko::SortSchedule(t.table);
    return Rows(t.table);
}

struct BuildCase {
    const char* name;
    int dayStartHour;
    // Applied to a fresh document, after dayStartHour has been set.
    std::function<void(CChimkoDoc&)> setup;
    time_t now;
    // Left empty when no row is expected at all.
    std::vector<std::string> rows;
};

class BuildTable : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildTable, Rows) {
    const BuildCase& c = GetParam();
    // Each case gets its own document, so no setting leaks from one case into the next.
    TestDoc t;
    t.doc.options.dayStartHour = c.dayStartHour;
    c.setup(t.doc);
    EXPECT_EQ(BuildAndSort(t, c.now), c.rows);
}

// The letter of a row follows the mode: T for 1, W for 2, D for 3, M for 4, with * for a pre-bell
// of any mode, and the setting's number after it. With a day start of 5, 02:30 on 11 March belongs
// to the 10th and reads 26:30 there; with a day start of 10, 09:00 reads 33:00.
const std::vector<BuildCase> kCases = {
    // --- every day, the logical day ---
    {"EarlyHourBelongsToTheEvening", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 2, 30); },
     T(2026, 3, 10, 23, 0),
     {"T01 2026/03/11(水) 02:30 | 2026/03/10(火) 26:30 | s1"}},
    {"EarlyHourStillAheadAfterMidnight", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 2, 30); },
     T(2026, 3, 11, 2, 29, 59),
     {"T01 2026/03/11(水) 02:30 | 2026/03/10(火) 26:30 | s1"}},
    {"EarlyHourPastBeforeDayStart", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 2, 30); },
     T(2026, 3, 11, 3, 0),
     {"T01 2026/03/12(木) 02:30 | 2026/03/11(水) 26:30 | s1"}},
    {"StoredHour26IsTheSameEarlyHour", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 26, 0); },
     T(2026, 3, 10, 23, 0),
     {"T01 2026/03/11(水) 02:00 | 2026/03/10(火) 26:00 | s1"}},
    {"CurrentMinuteCountsAsPast", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 10, 0); },
     T(2026, 3, 10, 10, 0, 40),
     {"T01 2026/03/11(水) 10:00 | 2026/03/11(水) 10:00 | s1"}},
    {"LastSecondBeforeTheMinute", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 10, 0); },
     T(2026, 3, 10, 9, 59, 59),
     {"T01 2026/03/10(火) 10:00 | 2026/03/10(火) 10:00 | s1"}},
    {"EveryDaySkipsItsDayOff", 5,
     [](CChimkoDoc& d) { DayOff(Use(d, 1, 1, 10, 0), 2026, 3, 11); }, T(2026, 3, 10, 11, 0),
     {"T01 2026/03/12(木) 10:00 | 2026/03/12(木) 10:00 | s1"}},
    {"DayOffOfAnotherYearIsIgnored", 5,
     [](CChimkoDoc& d) { DayOff(Use(d, 1, 1, 10, 0), 2025, 3, 11); }, T(2026, 3, 10, 11, 0),
     {"T01 2026/03/11(水) 10:00 | 2026/03/11(水) 10:00 | s1"}},
    {"YearEnd", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 10, 0); }, T(2026, 12, 31, 11, 0),
     {"T01 2027/01/01(金) 10:00 | 2027/01/01(金) 10:00 | s1"}},
    {"EarlyHourOnNewYearsEve", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 1, 15); },
     T(2026, 12, 31, 22, 0),
     {"T01 2027/01/01(金) 01:15 | 2026/12/31(木) 25:15 | s1"}},
    {"LeapDay", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 10, 0); }, T(2028, 2, 28, 11, 0),
     {"T01 2028/02/29(火) 10:00 | 2028/02/29(火) 10:00 | s1"}},
    {"NoLeapDay", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 10, 0); }, T(2026, 2, 28, 11, 0),
     {"T01 2026/03/01(日) 10:00 | 2026/03/01(日) 10:00 | s1"}},
    {"DayStart0Midnight", 0, [](CChimkoDoc& d) { Use(d, 1, 1, 0, 30); }, T(2026, 3, 10, 23, 0),
     {"T01 2026/03/11(水) 00:30 | 2026/03/11(水) 00:30 | s1"}},
    {"DayStart10LateHour", 10, [](CChimkoDoc& d) { Use(d, 1, 1, 9, 0); }, T(2026, 3, 10, 12, 0),
     {"T01 2026/03/11(水) 09:00 | 2026/03/10(火) 33:00 | s1"}},
    {"DayStart10PastBeforeDayStart", 10, [](CChimkoDoc& d) { Use(d, 1, 1, 9, 0); },
     T(2026, 3, 11, 9, 30),
     {"T01 2026/03/12(木) 09:00 | 2026/03/11(水) 33:00 | s1"}},
    {"DayStart10EarlyMorningOfLogicalDay", 10, [](CChimkoDoc& d) { Use(d, 1, 1, 9, 0); },
     T(2026, 3, 11, 8, 0),
     {"T01 2026/03/11(水) 09:00 | 2026/03/10(火) 33:00 | s1"}},

    // --- repeats ---
    {"RepeatSecondRunWithItsPreBell", 5,
     [](CChimkoDoc& d) {
         // Run 1 at 10:00 is over at 10:30, so run 2 at 11:00 is the next one. Its pre-bell is
         // counted from that run and not from the setting's own time: 11:00 less 5 minutes is
         // 10:55.
         auto& s = Use(d, 1, 1, 10, 0);
         s.repeatEnabled = 1, s.repeatInterval = 60, s.repeatCount = 3;
         s.preEnabled = 1, s.preMinutes = 5;
     },
     T(2026, 3, 10, 10, 30),
     {"*01 2026/03/10(火) 10:55 | 2026/03/10(火) 10:55 | #2/3 s1",
      "T01 2026/03/10(火) 11:00 | 2026/03/10(火) 11:00 | #2/3 s1"}},
    {"RepeatRunAtTheCurrentMinuteIsPast", 5,
     [](CChimkoDoc& d) {
         // Run 2 falls on 11:00, exactly now. The current minute counts as past for repeats too,
         // which leaves run 3.
         auto& s = Use(d, 1, 1, 10, 0);
         s.repeatEnabled = 1, s.repeatInterval = 60, s.repeatCount = 3;
     },
     T(2026, 3, 10, 11, 0, 0),
     {"T01 2026/03/10(火) 12:00 | 2026/03/10(火) 12:00 | #3/3 s1"}},
    {"RepeatRunsOverGoToTomorrow", 5,
     [](CChimkoDoc& d) {
         // The runs are at 10:00, 11:00 and 12:00. At 12:10 all are over, and the count starts
         // again with run 1 of the next day.
         auto& s = Use(d, 1, 1, 10, 0);
         s.repeatEnabled = 1, s.repeatInterval = 60, s.repeatCount = 3;
         s.preEnabled = 1, s.preMinutes = 5;
     },
     T(2026, 3, 10, 12, 10),
     {"*01 2026/03/11(水) 09:55 | 2026/03/11(水) 09:55 | #1/3 s1",
      "T01 2026/03/11(水) 10:00 | 2026/03/11(水) 10:00 | #1/3 s1"}},
    {"RepeatBeforeTheFirstRun", 5,
     [](CChimkoDoc& d) {
         // The run number is shown even while the first run is still ahead.
         auto& s = Use(d, 1, 1, 10, 0);
         s.repeatEnabled = 1, s.repeatInterval = 60, s.repeatCount = 3;
     },
     T(2026, 3, 10, 9, 0),
     {"T01 2026/03/10(火) 10:00 | 2026/03/10(火) 10:00 | #1/3 s1"}},
    {"RepeatRunPastTheLogicalDayIsDropped", 5,
     [](CChimkoDoc& d) {
         // Run 2 would be at 29:00, which is 05:00 and so the start of the next logical day. It is
         // dropped, and the next bell is run 1 a day later.
         auto& s = Use(d, 1, 1, 3, 0);  // 27:00
         s.repeatEnabled = 1, s.repeatInterval = 120, s.repeatCount = 3;
     },
     T(2026, 3, 11, 3, 30),
     {"T01 2026/03/12(木) 03:00 | 2026/03/11(水) 27:00 | #1/3 s1"}},
    {"RepeatRunAcrossCalendarMidnight", 5,
     [](CChimkoDoc& d) {
         // Run 2 at 28:00 still lies before the day ends at 29:00 and is kept, though the calendar
         // date is already the 11th. Run 3 at 30:00 would be outside.
         auto& s = Use(d, 1, 1, 2, 0);  // 26:00, run 2 at 28:00
         s.repeatEnabled = 1, s.repeatInterval = 120, s.repeatCount = 3;
     },
     T(2026, 3, 11, 2, 30),
     {"T01 2026/03/11(水) 04:00 | 2026/03/10(火) 28:00 | #2/3 s1"}},
    {"RepeatRunOnlyAppliesToToday", 5,
     [](CChimkoDoc& d) {
         // Counted from 10:00, a run at 11:00 would still be ahead at 10:40, but Tuesday is not a
         // day of this setting. Tomorrow's bell therefore starts with run 1.
         auto& s = Use(d, 1, 2, 10, 0);  // Wednesdays; today is a Tuesday
         // Weekdays count from 1 for Sunday, so 4 is Wednesday.
         s.weekday = 4;
         s.repeatEnabled = 1, s.repeatInterval = 30, s.repeatCount = 5;
     },
     T(2026, 3, 10, 10, 40),
     {"W01 2026/03/11(水) 10:00 | 2026/03/11(水) 10:00 | #1/5 s1"}},
    {"RepeatIntervalBelowOneRingsOnce", 5,
     [](CChimkoDoc& d) {
         // An interval of 0 would put all runs on the same minute. The setting is treated as one
         // without repeats, so the title has no run prefix either.
         auto& s = Use(d, 1, 1, 10, 0);
         s.repeatEnabled = 1, s.repeatInterval = 0, s.repeatCount = 3;
     },
     T(2026, 3, 10, 10, 30),
     {"T01 2026/03/11(水) 10:00 | 2026/03/11(水) 10:00 | s1"}},

    // --- weekday, every week ---
    {"WeekdayTodayAhead", 5, [](CChimkoDoc& d) { Use(d, 1, 2, 10, 0).weekday = 3; },
     T(2026, 3, 10, 9, 0),
     {"W01 2026/03/10(火) 10:00 | 2026/03/10(火) 10:00 | s1"}},
    {"WeekdayTodayPast", 5, [](CChimkoDoc& d) { Use(d, 1, 2, 10, 0).weekday = 3; },
     T(2026, 3, 10, 11, 0),
     {"W01 2026/03/17(火) 10:00 | 2026/03/17(火) 10:00 | s1"}},
    {"WeekdayLaterInWeekWithDayOff", 5,
     [](CChimkoDoc& d) {
         // Friday the 13th is the day off, and the search goes on a whole week to the 20th.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 6;
         DayOff(s, 2026, 3, 13);
     },
     T(2026, 3, 10, 9, 0),
     {"W01 2026/03/20(金) 10:00 | 2026/03/20(金) 10:00 | s1"}},
    {"WeekdayAcrossYearEnd", 5, [](CChimkoDoc& d) { Use(d, 1, 2, 10, 0).weekday = 6; },
     T(2026, 12, 31, 9, 0),
     {"W01 2027/01/01(金) 10:00 | 2027/01/01(金) 10:00 | s1"}},
    {"WeekdayOfTheLogicalDayBeforeDayStart", 5,
     [](CChimkoDoc& d) { Use(d, 1, 2, 4, 0).weekday = 3; },  // Tuesdays 28:00
     T(2026, 3, 11, 3, 0),  // Wednesday 03:00 is still Tuesday's logical day
     {"W01 2026/03/11(水) 04:00 | 2026/03/10(火) 28:00 | s1"}},

    // --- weekday, N-th of the month (March 2026 starts on a Sunday) ---
    {"SecondMondayToday", 5,
     [](CChimkoDoc& d) {
         // The Mondays of March 2026 are the 2nd and the 9th, so today is the second one and its
         // time is still ahead.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 2, s.weekNumber = 2;
     },
     T(2026, 3, 9, 9, 0),
     {"W01 2026/03/09(月) 10:00 | 2026/03/09(月) 10:00 | s1"}},
    {"SecondMondayPastGoesToNextMonth", 5,
     [](CChimkoDoc& d) {
         // After the time has passed, the second Monday is looked up afresh in April (6th, 13th),
         // not one week on.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 2, s.weekNumber = 2;
     },
     T(2026, 3, 9, 11, 0),
     {"W01 2026/04/13(月) 10:00 | 2026/04/13(月) 10:00 | s1"}},
    {"FifthFridayMissingIsFirstOfNextMonth", 5,
     [](CChimkoDoc& d) {
         // March 2026 has four Fridays: 6, 13, 20 and 27. The fifth is found by counting on one
         // more week, which lands on 3 April.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 6, s.weekNumber = 5;
     },
     T(2026, 3, 10, 12, 0),
     {"W01 2026/04/03(金) 10:00 | 2026/04/03(金) 10:00 | s1"}},
    {"FifthFridayPastCarriesFromTheFollowingMonth", 5,
     [](CChimkoDoc& d) {
         // June's Fridays are 5, 12, 19 and 26, and one week more is 3 July. The result can thus
         // lie two months after the current one.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 6, s.weekNumber = 5;
     },
     T(2026, 5, 30, 12, 0),  // May's 5th Friday (29th) is past; June has four
     {"W01 2026/07/03(金) 10:00 | 2026/07/03(金) 10:00 | s1"}},
    {"SixthSunday", 5,
     [](CChimkoDoc& d) {
         // March has five Sundays, 1 to 29, and a sixth one counted on from them is 5 April.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 1, s.weekNumber = 6;
     },
     T(2026, 3, 10, 12, 0),
     {"W01 2026/04/05(日) 10:00 | 2026/04/05(日) 10:00 | s1"}},
    {"NthWeekdayDayOffInDecemberRestartsInJanuary", 5,
     [](CChimkoDoc& d) {
         // The second Monday of December is the 14th, the day off. The month after it is January
         // of the next year, whose Mondays start with the 4th and the 11th.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 2, s.weekNumber = 2;
         DayOff(s, 2026, 12, 14);
     },
     T(2026, 12, 1, 12, 0),
     {"W01 2027/01/11(月) 10:00 | 2027/01/11(月) 10:00 | s1"}},
    {"NthWeekdayDayOffGoesOnFromTheDayAfter", 5,
     [](CChimkoDoc& d) {
         // With the 9th off, the search must not stop at another Monday of March; the next second
         // Monday is 13 April.
         auto& s = Use(d, 1, 2, 10, 0);
         s.weekday = 2, s.weekNumber = 2;
         DayOff(s, 2026, 3, 9);
     },
     T(2026, 3, 1, 12, 0),
     {"W01 2026/04/13(月) 10:00 | 2026/04/13(月) 10:00 | s1"}},

    // --- a date, with and without a cycle ---
    {"CycleSevenFromThreeDaysAgo", 5,
     [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 2026, 3, 7, 7); }, T(2026, 3, 10, 12, 0),
     {"D01 2026/03/14(土) 10:00 | 2026/03/14(土) 10:00 | s1"}},
    {"CycleThreeTodayAhead", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 13, 0), 2026, 3, 7, 3); },
     T(2026, 3, 10, 12, 0),
     {"D01 2026/03/10(火) 13:00 | 2026/03/10(火) 13:00 | s1"}},
    {"CycleThreeTodayPast", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 2026, 3, 7, 3); },
     T(2026, 3, 10, 12, 0),
     {"D01 2026/03/13(金) 10:00 | 2026/03/13(金) 10:00 | s1"}},
    {"CycleStartInTheFuture", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 2026, 3, 20, 7); },
     T(2026, 3, 10, 12, 0),
     {"D01 2026/03/20(金) 10:00 | 2026/03/20(金) 10:00 | s1"}},
    {"CycleStartTodayPast", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 2026, 3, 10, 7); },
     T(2026, 3, 10, 12, 0),
     {"D01 2026/03/17(火) 10:00 | 2026/03/17(火) 10:00 | s1"}},
    {"CycleDayOffAddsOneCycle", 5,
     [](CChimkoDoc& d) {
         // The dates run 7, 14, 21 March. The day off removes the 14th but does not shift the
         // cycle, so the 21st is next.
         auto& s = Use(d, 1, 3, 10, 0);
         Date3(s, 2026, 3, 7, 7);
         DayOff(s, 2026, 3, 14);
     },
     T(2026, 3, 10, 12, 0),
     {"D01 2026/03/21(土) 10:00 | 2026/03/21(土) 10:00 | s1"}},
    {"CycleOverLeapDay", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 2028, 2, 20, 9); },
     T(2028, 2, 28, 12, 0),
     {"D01 2028/02/29(火) 10:00 | 2028/02/29(火) 10:00 | s1"}},
    {"OneDateAhead", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 2027, 1, 2, 0); },
     T(2026, 12, 31, 12, 0),
     {"D01 2027/01/02(土) 10:00 | 2027/01/02(土) 10:00 | s1"}},
    {"OneDateTodayAhead", 5, [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 13, 0), 2026, 3, 10, 0); },
     T(2026, 3, 10, 12, 0),
     {"D01 2026/03/10(火) 13:00 | 2026/03/10(火) 13:00 | s1"}},
    {"OneDateEarlyHourOfTodaysLogicalDay", 5,
     [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 2, 0), 2026, 3, 10, 0); }, T(2026, 3, 10, 23, 0),
     {"D01 2026/03/11(水) 02:00 | 2026/03/10(火) 26:00 | s1"}},

    // --- a day of the month ---
    {"MonthEndAfterTheTimeInJanuary", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 0; },
     T(2026, 1, 31, 11, 0),
     {"M01 2026/02/28(土) 10:00 | 2026/02/28(土) 10:00 | s1"}},
    {"MonthEndAfterTheTimeInLeapYear", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 0; },
     T(2024, 1, 31, 11, 0),
     {"M01 2024/02/29(木) 10:00 | 2024/02/29(木) 10:00 | s1"}},
    {"MonthEndBeforeTheTime", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 0; },
     T(2026, 1, 31, 9, 0),
     {"M01 2026/01/31(土) 10:00 | 2026/01/31(土) 10:00 | s1"}},
    {"MonthEndAhead", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 0; },
     T(2026, 4, 10, 11, 0),
     {"M01 2026/04/30(木) 10:00 | 2026/04/30(木) 10:00 | s1"}},
    {"MonthEndDayOff", 5,
     [](CChimkoDoc& d) {
         // Day 0 stands for the last day of whichever month is looked at. With 30 April off the
         // next one is 31 May, not 30 May.
         auto& s = Use(d, 1, 4, 10, 0);
         s.dateDay = 0;
         DayOff(s, 2026, 4, 30);
     },
     T(2026, 4, 10, 11, 0),
     {"M01 2026/05/31(日) 10:00 | 2026/05/31(日) 10:00 | s1"}},
    {"Day15WithItsDayOff", 5,
     [](CChimkoDoc& d) { DayOff(Use(d, 1, 4, 10, 0), 2026, 3, 15), d.settings[0].dateDay = 15; },
     T(2026, 3, 10, 11, 0),
     {"M01 2026/04/15(水) 10:00 | 2026/04/15(水) 10:00 | s1"}},
    {"DayOfMonthTodayAhead", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 10; },
     T(2026, 3, 10, 9, 0),
     {"M01 2026/03/10(火) 10:00 | 2026/03/10(火) 10:00 | s1"}},
    {"DayOfMonthTodayPast", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 10; },
     T(2026, 3, 10, 11, 0),
     {"M01 2026/04/10(金) 10:00 | 2026/04/10(金) 10:00 | s1"}},
    {"DayOfMonthAcrossYearEnd", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 5; },
     T(2026, 12, 20, 11, 0),
     {"M01 2027/01/05(火) 10:00 | 2027/01/05(火) 10:00 | s1"}},
    {"Day31InAprilIsItsLastDay", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 31; },
     T(2026, 4, 5, 11, 0),
     {"M01 2026/04/30(木) 10:00 | 2026/04/30(木) 10:00 | s1"}},
    {"Day31OnApril30Past", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 31; },
     T(2026, 4, 30, 11, 0),
     {"M01 2026/05/31(日) 10:00 | 2026/05/31(日) 10:00 | s1"}},
    {"Day30InLeapFebruary", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 30; },
     T(2028, 2, 1, 11, 0),
     {"M01 2028/02/29(火) 10:00 | 2028/02/29(火) 10:00 | s1"}},
    {"Day30OnLastOfFebruaryPast", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = 30; },
     T(2026, 2, 28, 11, 0),
     {"M01 2026/03/30(月) 10:00 | 2026/03/30(月) 10:00 | s1"}},

    // --- pre-bells ---
    {"PreBellThreeMinutesAheadOfNowIsDropped", 5,
     [](CChimkoDoc& d) {
         // The pre-bell would have been at 09:58, two minutes ago. It is left out while its main
         // bell stays.
         auto& s = Use(d, 1, 1, 10, 3);
         s.preEnabled = 1, s.preMinutes = 5;
     },
     T(2026, 3, 10, 10, 0),
     {"T01 2026/03/10(火) 10:03 | 2026/03/10(火) 10:03 | s1"}},
    {"PreBellExactlyNowIsDropped", 5,
     [](CChimkoDoc& d) {
         // The pre-bell falls on this very second. It has to lie after now to be listed, so it is
         // dropped.
         auto& s = Use(d, 1, 1, 10, 5);
         s.preEnabled = 1, s.preMinutes = 5;
     },
     T(2026, 3, 10, 10, 0, 0),
     {"T01 2026/03/10(火) 10:05 | 2026/03/10(火) 10:05 | s1"}},
    {"PreBellOneSecondAhead", 5,
     [](CChimkoDoc& d) {
         // One second earlier than the case above, and the same pre-bell is still listed.
         auto& s = Use(d, 1, 1, 10, 5);
         s.preEnabled = 1, s.preMinutes = 5;
     },
     T(2026, 3, 10, 9, 59, 59),
     {"*01 2026/03/10(火) 10:00 | 2026/03/10(火) 10:00 | s1",
      "T01 2026/03/10(火) 10:05 | 2026/03/10(火) 10:05 | s1"}},
    {"PreBellOnThePreviousCalendarDay", 5,
     [](CChimkoDoc& d) {
         // 720 minutes are 12 hours: 05:10 on the 11th less 12 hours is 17:10 on the 10th, which
         // is still ahead at noon.
         auto& s = Use(d, 1, 1, 5, 10);
         s.preEnabled = 1, s.preMinutes = 720;
     },
     T(2026, 3, 10, 12, 0),
     {"*01 2026/03/10(火) 17:10 | 2026/03/10(火) 17:10 | s1",
      "T01 2026/03/11(水) 05:10 | 2026/03/11(水) 05:10 | s1"}},
    {"PreBellBeforeDayStartShowsHourPlus24", 5,
     [](CChimkoDoc& d) {
         // 05:10 less 20 minutes is 04:50, before the day start. The pre-bell therefore belongs to
         // the 10th as 28:50, while its main bell belongs to the 11th.
         auto& s = Use(d, 1, 1, 5, 10);
         s.preEnabled = 1, s.preMinutes = 20;
     },
     T(2026, 3, 10, 12, 0),
     {"*01 2026/03/11(水) 04:50 | 2026/03/10(火) 28:50 | s1",
      "T01 2026/03/11(水) 05:10 | 2026/03/11(水) 05:10 | s1"}},

    // --- damaged values ---
    {"ModeOutsideOneToFourHasNoRow", 5, [](CChimkoDoc& d) { Use(d, 1, 7, 10, 0); },
     T(2026, 3, 10, 9, 0), {}},
    {"NegativeDayOfMonthHasNoRow", 5, [](CChimkoDoc& d) { Use(d, 1, 4, 10, 0).dateDay = -1; },
     T(2026, 3, 10, 9, 0), {}},
    {"DateBeyondYear9999HasNoRow", 5,
     [](CChimkoDoc& d) { Date3(Use(d, 1, 3, 10, 0), 12026, 1, 1, 0); }, T(2026, 3, 10, 9, 0), {}},
    {"WeekdayOutOfRangeWrapsToAWeekday", 5, [](CChimkoDoc& d) { Use(d, 1, 2, 10, 0).weekday = 10; },
     T(2026, 3, 10, 11, 0),  // 10 wraps to 3 (Tuesday), which is today and past
     {"W01 2026/03/17(火) 10:00 | 2026/03/17(火) 10:00 | s1"}},
    {"HourBeyondTwoDaysIsCarriedByTheCalendar", 5, [](CChimkoDoc& d) { Use(d, 1, 1, 50, 0); },
     T(2026, 3, 10, 12, 0),
     {"T01 2026/03/12(木) 02:00 | 2026/03/11(水) 26:00 | s1"}},
};

// The case names become test names, so each has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BuildTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- side effects of one-time dates ---

TEST(BuildSchedule, OneDatePastDisablesTheSettingAndStoresIt) {
    TestDoc t;
    // A reference into the document, so the check at the end sees what the build wrote into the
    // setting.
    AlarmSetting& s = Use(t.doc, 4, 3, 10, 0);
    Date3(s, 2026, 3, 9, 0);
    // A second setting shows that the one that is over does not stop the build from going on to
    // the next.
    Use(t.doc, 5, 1, 10, 0);
    EXPECT_EQ(BuildAndSort(t, T(2026, 3, 10, 9, 0)),
              (std::vector<std::string>{"T05 2026/03/10(火) 10:00 | 2026/03/10(火) 10:00 | s5"}));
    EXPECT_EQ(s.enabled, 0);
}

TEST(BuildSchedule, OneDateTodayPastDisablesTheSetting) {
    TestDoc t;
    AlarmSetting& s = Use(t.doc, 1, 3, 10, 0);
    Date3(s, 2026, 3, 10, 0);
    // 10:00:30 lies in the bell's own minute, which counts as past. A one-time date has no later
    // date to move to, so there is no row and the setting is switched off.
    EXPECT_TRUE(BuildAndSort(t, T(2026, 3, 10, 10, 0, 30)).empty());
    EXPECT_EQ(s.enabled, 0);
}

TEST(BuildSchedule, OneDateThatIsItsOwnDayOffKeepsTheDateAndClearsTheDayOff) {
    TestDoc t;
    AlarmSetting& s = Use(t.doc, 1, 3, 10, 0);
    Date3(s, 2026, 3, 12, 0);
    // Skipping the date would leave a one-time bell with nothing to ring on.
    DayOff(s, 2026, 3, 12);
    EXPECT_EQ(BuildAndSort(t, T(2026, 3, 10, 9, 0)),
              (std::vector<std::string>{"D01 2026/03/12(木) 10:00 | 2026/03/12(木) 10:00 | s1"}));
    // The day off gives way: the date keeps its row, and the setting stays enabled with its day
    // off cleared.
    EXPECT_EQ(s.dayOffEnabled, 0);
    EXPECT_EQ(s.enabled, 1);
}

TEST(BuildSchedule, OtherModesNeverChangeTheSetting) {
    TestDoc t;
    // Today is the day off, so this setting moves to a later day without anything being stored.
    DayOff(Use(t.doc, 1, 1, 10, 0), 2026, 3, 10);
    // A start date that is past does not disable a setting with a cycle: from 1 March every 5 days
    // the next one is the 11th.
    Date3(Use(t.doc, 2, 3, 10, 0), 2026, 3, 1, 5);
    // Copies taken before the build, to be compared byte by byte afterwards, so that a change to
    // any field shows.
    const AlarmSetting before1 = t.doc.settings[0];
    const AlarmSetting before2 = t.doc.settings[1];
    BuildAndSort(t, T(2026, 3, 10, 9, 0));
    EXPECT_EQ(std::memcmp(&before1, &t.doc.settings[0], sizeof before1), 0);
    EXPECT_EQ(std::memcmp(&before2, &t.doc.settings[1], sizeof before2), 0);
}

TEST(BuildSchedule, RebuildStartsFromAnEmptyTable) {
    TestDoc t;
    Use(t.doc, 1, 1, 10, 0);
    Use(t.doc, 2, 1, 11, 0);
    BuildAndSort(t, T(2026, 3, 10, 9, 0));
    EXPECT_EQ(t.table.count, 2);
    t.doc.settings[1].enabled = 0;
    BuildAndSort(t, T(2026, 3, 10, 9, 0));
    // If rows of the first build were left in the table, the count would be 3.
    EXPECT_EQ(t.table.count, 1);
}

TEST(BuildSchedule, FiftySettingsWithPreBellsFillTheTable) {
    TestDoc t;
    for (int no = 1; no <= 50; ++no) {
        // The main bells lie between 10:01 and 15:50, and the earliest pre-bell is at 09:56. All
        // are ahead of 09:00, so no pre-bell is dropped and 50 settings give 100 rows.
        auto& s = Use(t.doc, no, 1, 10 + no / 10, no % 60);
        s.preEnabled = 1;
        s.preMinutes = 5;
    }
    BuildAndSort(t, T(2026, 3, 10, 9, 0));
    EXPECT_EQ(t.table.count, 100);
}

TEST(BuildSchedule, LongTitleWithRunPrefixIsCutAtACharacterBoundary) {
    TestDoc t;
    auto& s = Use(t.doc, 1, 1, 10, 0);
    // A count of two digits makes the prefix six bytes long.
    s.repeatEnabled = 1, s.repeatInterval = 60, s.repeatCount = 12;
    // 63 two-byte characters (126 bytes); "#1/12 " pushes the text past 127 bytes.
    std::string title;
    for (int i = 0; i < 63; ++i) title += "\x82\xa0";  // あ
    common::SetFieldText(s.title, title);
    BuildAndSort(t, T(2026, 3, 10, 9, 0));
    const std::string_view got = common::FieldText(t.table.rows[0].title);
    // The prefix and the title need 6 + 126 = 132 bytes. Of the 127 available 121 are left for the
    // title, an odd number, so the last byte stays unused: half a character would be broken text.
    EXPECT_EQ(got.size(), 6u + 120u);  // "#1/12 " and 60 whole characters
    // The conversion would report a lead byte left without its second byte.
    EXPECT_TRUE(common::SjisToUtf8(got).ok);
}

TEST(BuildSchedule, WeekdayLettersAreShiftJis) {
    TestDoc t;
    Use(t.doc, 1, 1, 10, 0);
    BuildAndSort(t, T(2026, 3, 14, 9, 0));  // a Saturday
    // Compared as raw bytes and not through U(), because the encoding itself is what is being
    // tested.
    EXPECT_EQ(std::string(common::FieldText(t.table.rows[0].date)),
              "2026/03/14(" + common::Utf8ToSjis("土").text + ")");
}

// --- daylight saving: rows hold times the clock really shows ---

class BerlinTime : public ::testing::Test {
protected:
    // The time zone is shared by the whole process. The other tests rely on Tokyo, so it is set
    // back in TearDown, which also runs after a failed assertion.
    void SetUp() override { UseTimeZone("Europe/Berlin"); }
    void TearDown() override { UseTimeZone("Asia/Tokyo"); }
};

TEST_F(BerlinTime, SkippedHourMovesTheBellToTheFirstInstantAfterTheGap) {
    TestDoc t;
    Use(t.doc, 1, 1, 2, 30);  // 02:30 does not exist on 29 March 2026
    Use(t.doc, 2, 1, 3, 0);
    auto rows = BuildAndSort(t, T(2026, 3, 28, 23, 0));
    ASSERT_EQ(rows.size(), 2u);
    // The bell of 02:30 moves to 03:00, where setting 2 rings anyway. Date and time are then
    // equal, and the titles s1 and s2 decide the order.
    EXPECT_EQ(rows[0], "T01 2026/03/29(日) 03:00 | 2026/03/28(土) 27:00 | s1");
    EXPECT_EQ(rows[1], "T02 2026/03/29(日) 03:00 | 2026/03/28(土) 27:00 | s2");
    chimko::CDueQueue queue;
    queue.Table() = t.table;
    // Pick works on the table as it is at this moment, so the table has to be filled first.
    queue.Pick();
    // Stops the test here when nothing was picked, as the lines below read the value.
    ASSERT_TRUE(queue.Next().has_value());
    EXPECT_EQ(queue.Next()->bell.settingNo, 1);
    EXPECT_EQ(queue.Next()->due, T(2026, 3, 29, 3, 0));
    // Of two bells in the same minute the first row is the next bell, and the other is kept beside
    // it instead of being lost.
    ASSERT_EQ(queue.SameMinute().size(), 1u);
    EXPECT_EQ(queue.SameMinute()[0].settingNo, 2);
}

TEST_F(BerlinTime, PreBellCountsRealSecondsAcrossTheChange) {
    TestDoc t;
    auto& s = Use(t.doc, 1, 1, 4, 0);
    s.preEnabled = 1;
    s.preMinutes = 90;  // 04:00 CEST less 90 minutes is 01:30 CET
    // Built the evening before the change, so that the pre-bell and the main bell lie on different
    // sides of it.
    auto rows = BuildAndSort(t, T(2026, 3, 28, 23, 0));
    ASSERT_EQ(rows.size(), 2u);
    // Going back 90 minutes on the clock face would give 02:30, a time that does not exist that
    // night. In real time 04:00 CEST is 02:00 UTC, 90 minutes earlier is 00:30 UTC, and that is
    // 01:30 CET.
    EXPECT_EQ(rows[0], "*01 2026/03/29(日) 01:30 | 2026/03/28(土) 25:30 | s1");
}

// --- sort ---

ScheduleRow MakeRow(const char* kind, const char* date, const char* time, std::string_view title) {
    // All bytes start as zero, so the unused ends of the text fields are equal in equal rows. The
    // comparison by memcmp further down depends on that.
    ScheduleRow r{};
    common::SetFieldText(r.kind, kind);
    common::SetFieldText(r.date, date);
    common::SetFieldText(r.time, time);
    common::SetFieldText(r.title, title);
    return r;
}

// The adjacent-swap sort the table order is defined by.
void ReferenceBubbleSort(ScheduleRow* rows, int n) {
    // Equal rows give false, so they are never swapped and keep the order in which they were
    // built. Bytes are compared as signed values, which puts a Shift-JIS lead byte such as 0x93
    // (-109) before ASCII letters.
    auto greater = [](const ScheduleRow& a, const ScheduleRow& b) {
        // Ten bytes are the date as in 2026/03/10; the weekday in brackets behind it plays no
        // part.
        for (int i = 0; i < 10; ++i) {
            auto x = static_cast<signed char>(a.date[i]), y = static_cast<signed char>(b.date[i]);
            if (x != y) return x > y;
        }
        const char* pa = a.time;
        const char* pb = b.time;
        for (int i = 0; i < 10; ++i) {
            auto x = static_cast<signed char>(pa[i]), y = static_cast<signed char>(pb[i]);
            if (x != y) return x > y;
        }
        return false;
    };
    // Passes go on until one of them swaps nothing. An empty table or a single row ends after the
    // first pass without a comparison.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int j = 0; j + 1 < n; ++j) {
            if (greater(rows[j], rows[j + 1])) {
                std::swap(rows[j], rows[j + 1]);
                swapped = true;
            }
        }
    }
}

TEST(SortSchedule, TiesUseTwoTitleBytesAsSignedThenBuildOrder) {
    TestDoc t;
    const std::string sjisNichi = "\x93\xfa\x96\x7b";  // 日本: lead byte negative as signed
    ScheduleRow rows[] = {
        MakeRow("T01", "2026/03/10(x)", "10:00", "aaX"),
        MakeRow("T02", "2026/03/10(x)", "10:00", "aaA"),  // third byte does not count
        MakeRow("*03", "2026/03/10(x)", "10:00", "ab"),
        MakeRow("T04", "2026/03/10(x)", "10:00", sjisNichi),
        MakeRow("T05", "2026/03/10(x)", "09:59", "zz"),
        MakeRow("T06", "2026/03/09(x)", "23:00", "zz"),
    };
    // The rows are put in directly, without a build, so the count has to be set by hand as well.
    std::copy(std::begin(rows), std::end(rows), t.table.rows);
    t.table.count = 6;
    chimko::SortSchedule(t.table);
    std::vector<std::string> kinds;
    for (int i = 0; i < 6; ++i) kinds.emplace_back(common::FieldText(t.table.rows[i].kind));
    // The earlier date comes first, then the earlier time. At 10:00 the negative lead byte comes
    // before "aa"; T01 and T02 tie on "aa" and stay as they were, although "aaA" would sort before
    // "aaX"; "ab" is last.
    EXPECT_EQ(kinds, (std::vector<std::string>{"T06", "T05", "T04", "T01", "T02", "*03"}));
}

TEST(SortSchedule, SameOrderAsAdjacentSwapsOverRandomTables) {
    // A fixed seed gives the same tables on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // So few dates, times and titles make ties frequent, and ties are where two sorts are most
    // likely to differ.
    const char* dates[] = {"2026/03/10", "2026/03/11", "2026/03/09"};
    const char* times[] = {"10:00", "10:01", "09:59", "23:00"};
    const char* titles[] = {"a", "ab", "b", "#1/2 a", "\x93\xfa", "\x82\xa0x", ""};
    for (int round = 0; round < 200; ++round) {
        TestDoc t;
        // From 0 to 100 rows, so the empty table occurs as well.
        const int n = static_cast<int>(rng() % 101);
        for (int i = 0; i < n; ++i) {
            char kind[8];
            // Neighbouring rows get different kinds, which makes a changed order among tied rows
            // visible.
            std::snprintf(kind, sizeof kind, "T%02d", i % 50 + 1);
            t.table.rows[i] = MakeRow(kind, dates[rng() % 3], times[rng() % 4], titles[rng() % 7]);
        }
        t.table.count = n;
        ScheduleRow expected[chimko::kScheduleCapacity];
        // The copy has to be made before SortSchedule, which sorts the table in place.
        std::copy(t.table.rows, t.table.rows + n, expected);
        ReferenceBubbleSort(expected, n);
        chimko::SortSchedule(t.table);
        for (int i = 0; i < n; ++i) {
            // Whole rows are compared, so a field left behind while its row was moved would also
            // be found.
            ASSERT_EQ(std::memcmp(&expected[i], &t.table.rows[i], sizeof(ScheduleRow)), 0)
                << "round " << round << " row " << i;
        }
    }
}

// --- invariants over generated settings and times ---

// Some settings as the dialog makes them, some as only a damaged file can carry.
void RandomSetting(AlarmSetting& s, std::mt19937& rng, bool damaged) {
    // Both ends are included. How the numbers are spread over the range is up to the standard
    // library, so the same seed can give other settings on another platform.
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // About three settings in four are enabled.
    s.enabled = in(0, 3) != 0 ? 1 : 0;
    // The damaged range adds 0 and 5, one on each side of the valid modes.
    s.mode = damaged ? in(0, 5) : in(1, 4);
    // Hours up to 33 are valid, as with a day start of 10 the last hour of the logical day is 33.
    s.hour = damaged ? in(-3, 60) : in(0, 33);
    s.minute = damaged ? in(-5, 70) : in(0, 59);
    s.weekday = damaged ? in(-2, 9) : in(1, 7);
    s.weekNumber = damaged ? in(-1, 8) : in(0, 6);
    s.dateYear = in(2025, 2028);
    s.dateMonth = damaged ? in(0, 13) : in(1, 12);
    // Day 0 is the last day of the month in mode 4, and 31 also reaches the months that are
    // shorter.
    s.dateDay = damaged ? in(-1, 35) : in(0, 31);
    // 0 makes a one-time date, the one kind of setting the build may switch off.
    s.cycleDays = damaged ? in(-2, 400) : in(0, 40);
    s.dayOffEnabled = in(0, 1);
    s.dayOffYear = in(2026, 2027);
    s.dayOffMonth = in(1, 12);
    s.dayOffDay = in(1, 31);
    s.repeatEnabled = in(0, 1);
    s.repeatInterval = damaged ? in(-2, 800) : in(1, 720);
    s.repeatCount = damaged ? in(-1, 300) : in(2, 288);
    s.preEnabled = in(0, 1);
    s.preMinutes = damaged ? in(-30, 2000) : in(1, 720);
}

TEST(BuildSchedule, InvariantsOverGeneratedSettingsAndTimes) {
    std::mt19937 rng(20260310);
    const time_t from = T(2025, 12, 1, 0, 0);
    const time_t to = T(2028, 3, 31, 0, 0);
    for (int round = 0; round < 400; ++round) {
        TestDoc t;
        // Even rounds use valid settings, odd rounds damaged ones.
        const bool damaged = round % 2 == 1;
        // Day starts from 0 to 10.
        t.doc.options.dayStartHour = static_cast<int>(rng() % 11);
        for (auto& s : t.doc.settings) RandomSetting(s, rng, damaged);
        // Half the times sit on a minute's first seconds, where mistakes show.
        time_t now = from + static_cast<time_t>(rng() % static_cast<uint32_t>(to - from));
        // Moves the time to second 0 or 1 of its minute: 10:00:37 becomes 10:00:00 or 10:00:01.
        // Rounds 0 and 1 of every four do this, so valid and damaged settings both get such times.
        if (round % 4 < 2) now -= now % 60 - static_cast<time_t>(rng() % 2);
        // Has to be noted before the build, which may clear the field of a one-time date that is
        // over.
        int enabledBefore[chimko::kSettingCount];
        for (int i = 0; i < chimko::kSettingCount; ++i) enabledBefore[i] = t.doc.settings[i].enabled;

        chimko::BuildSchedule(t.doc, t.table, now);
        chimko::SortSchedule(t.table);

        SCOPED_TRACE("round " + std::to_string(round) + " now " + std::to_string(now));
        // The earliest time a main bell may have. For 10:00:00 as for 10:00:40 it is 10:01:00, as
        // the current minute counts as past.
        const time_t nextMinute = now - now % 60 + 60;
        // One element more than there are settings, so that the setting's number can be the index.
        int mainRows[chimko::kSettingCount + 1] = {};
        int preRows[chimko::kSettingCount + 1] = {};
        time_t previous = 0;
        for (int i = 0; i < t.table.count; ++i) {
            const ScheduleRow& r = t.table.rows[i];
            const time_t when = chimko::ScheduleRowTime(r);
            const int no = chimko::ScheduleRowSettingNo(r);
            // The number is checked before it is used as an index into the arrays.
            ASSERT_GE(no, 1);
            ASSERT_LE(no, 50);
            // A setting that was not enabled before the build must not show up in the table.
            ASSERT_EQ(enabledBefore[no - 1], 1) << RowText(r);
            // Equal times are allowed, since several settings may ring in the same minute.
            ASSERT_GE(when, previous) << "unordered at " << RowText(r);
            previous = when;
            // The texts name a time the clock really shows.
            std::tm tm = common::LocalTm(when);
            char text[64];
            std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min);
            // The row's date text goes on with the weekday, so just its first ten characters are
            // compared.
            ASSERT_EQ(std::string(text),
                      std::string(r.date, 10) + " " + std::string(common::FieldText(r.time)));
            if (chimko::IsPreBellRow(r)) {
                // A pre-bell is judged by the second, a main bell by the minute. At 09:59:59
                // either may be listed for 10:00; at 10:00:00 neither may.
                ASSERT_GT(when, now) << RowText(r);
                ++preRows[no];
            } else {
                ASSERT_GE(when, nextMinute) << RowText(r);
                ++mainRows[no];
            }
        }
        for (int no = 1; no <= 50; ++no) {
            // However many repeats a setting has, just its next run is listed.
            ASSERT_LE(mainRows[no], 1);
            ASSERT_LE(preRows[no], 1);
            if (preRows[no] == 1) {
                // A pre-bell announces a main bell, so it never stands in the table alone. The
                // reverse is allowed, when the pre-bell's moment has passed.
                ASSERT_EQ(mainRows[no], 1);
            }
        }
        // Damaged settings are left out here because some rightly give no row, for instance one
        // with mode 0.
        if (!damaged) {
            // Every enabled setting of the dialog's ranges gets its row, except a
            // one-time date that is over (which the build then disables).
            for (int no = 1; no <= 50; ++no) {
                const AlarmSetting& s = t.doc.settings[no - 1];
                if (enabledBefore[no - 1] == 1 && s.enabled == 1) {
                    ASSERT_EQ(mainRows[no], 1) << no;
                }
                // Enabled before and not after means the build switched it off, which is allowed
                // just for a date without a cycle.
                if (enabledBefore[no - 1] == 1 && s.enabled == 0) {
                    ASSERT_EQ(s.mode, 3);
                    ASSERT_LE(s.cycleDays, 0);
                }
            }
        }
    }
}

// A pre-bell row is kept only when the bell itself is strictly in the future:
// rebuilding every second across a pre-bell's minute never shows it again once
// its second has come.
TEST(BuildSchedule, PreBellDisappearsAtItsSecond) {
    TestDoc t;
    auto& s = Use(t.doc, 1, 1, 10, 5);
    s.preEnabled = 1;
    s.preMinutes = 5;
    // Runs from ten seconds before the pre-bell at 10:00:00 to ten seconds after it, both ends
    // included.
    for (time_t now = T(2026, 3, 10, 9, 59, 50); now <= T(2026, 3, 10, 10, 0, 10); ++now) {
        // There is no sort, as the count alone is looked at.
        chimko::BuildSchedule(t.doc, t.table, now);
        // Two rows up to 09:59:59 and one from 10:00:00 on; the main bell at 10:05 stays
        // throughout.
        EXPECT_EQ(t.table.count, now < T(2026, 3, 10, 10, 0) ? 2 : 1) << now;
    }
}

}  // namespace
