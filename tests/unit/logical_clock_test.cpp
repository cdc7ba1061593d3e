// The logical clock and the wall-time resolution every bell goes through, at
// the instants around daylight-saving changes of several zones (and Tokyo,
// which has none), and the texts of the logical day that are built on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chimko/actions/alarm_set_logic.h"
#include "chimko/actions/bell_text.h"
#include "chimko/actions/desktop_notice.h"
#include "chimko/scheduler/clock_texts.h"
#include "common/local_time.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"
#include "support/time_zone.h"

namespace {

using testsupport::ScopedTimeZone;
using testsupport::Utc;

// Indexed by tm_wday, where 0 is Sunday.
const char* const kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};

// "YYYY/MM/DD(w) HH:MM:SS" of the logical date and clock, "<" when the clock is
// before the day start hour.
std::string Text(const common::LogicalTime& lt) {
    char buf[64];
    // The hour comes from lt.hour and not from lt.date.tm_hour: only the former counts on past 24,
    // as in 27:00, while the latter stays the clock's own 3.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d(%s) %02d:%02d:%02d%s", lt.date.tm_year + 1900,
                  lt.date.tm_mon + 1, lt.date.tm_mday, kWeekdays[lt.date.tm_wday], lt.hour, lt.minute,
                  lt.second, lt.beforeDayStart ? " <" : "");
    return buf;
}

// One instant, given in UTC so that it is unambiguous even in a repeated hour, with the zone and
// day start hour it is read under.
struct LogicalCase {
    const char* zone;
    time_t at;
    int dayStartHour;
    const char* want;
};

class LogicalClockTest : public testing::TestWithParam<LogicalCase> {};

TEST_P(LogicalClockTest, DateIsThePreviousCivilDayAndTheHourCountsOnPast24) {
    const LogicalCase& c = GetParam();
    // The zone must be in force before the conversion, because LogicalTimeAt works in the
    // process's local time.
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(Text(common::LogicalTimeAt(c.at, c.dayStartHour)), c.want) << c.zone << " " << c.at;
}

// Berlin at 22:45 UTC on 31 March is 00:45 on 1 April; being before hour 5 it reads 24:45 on the
// 31st. Going back a fixed 24 hours would land at 23:45 on the 30th, as the 31st had only 23
// hours. The hour is the clock's hour plus 24, so a skipped hour jumps from 25:59:59 to 27:00:00
// and a repeated one gives the same text for two instants. A day start of 0 or -1 never shifts the
// date, while 24 always does: 14:00 becomes 38:00.
INSTANTIATE_TEST_SUITE_P(
    Zones, LogicalClockTest,
    testing::Values(
        // Berlin: 31 March 2024 has 23 hours, 27 October 25.
        LogicalCase{"Europe/Berlin", Utc(2024, 3, 31, 22, 45), 5, "2024/03/31(日) 24:45:00 <"},
        LogicalCase{"Europe/Berlin", Utc(2024, 3, 31, 0, 59, 59), 5, "2024/03/30(土) 25:59:59 <"},
        LogicalCase{"Europe/Berlin", Utc(2024, 3, 31, 1, 0), 5, "2024/03/30(土) 27:00:00 <"},
        LogicalCase{"Europe/Berlin", Utc(2024, 3, 31, 3, 0), 5, "2024/03/31(日) 05:00:00"},
        LogicalCase{"Europe/Berlin", Utc(2024, 10, 27, 0, 30), 5, "2024/10/26(土) 26:30:00 <"},
        LogicalCase{"Europe/Berlin", Utc(2024, 10, 27, 1, 30), 5, "2024/10/26(土) 26:30:00 <"},
        LogicalCase{"Europe/Berlin", Utc(2024, 10, 27, 23, 45), 5, "2024/10/27(日) 24:45:00 <"},
        // New York: 10 March 2024 has 23 hours, 3 November 25.
        LogicalCase{"America/New_York", Utc(2024, 3, 11, 4, 45), 5, "2024/03/10(日) 24:45:00 <"},
        LogicalCase{"America/New_York", Utc(2024, 3, 10, 7, 0), 5, "2024/03/09(土) 27:00:00 <"},
        LogicalCase{"America/New_York", Utc(2024, 11, 3, 5, 30), 5, "2024/11/02(土) 25:30:00 <"},
        LogicalCase{"America/New_York", Utc(2024, 11, 3, 6, 30), 5, "2024/11/02(土) 25:30:00 <"},
        LogicalCase{"America/New_York", Utc(2024, 11, 4, 5, 45), 5, "2024/11/03(日) 24:45:00 <"},
        // Lord Howe moves its clock by half an hour.
        LogicalCase{"Australia/Lord_Howe", Utc(2024, 10, 5, 15, 29, 59), 5, "2024/10/05(土) 25:59:59 <"},
        LogicalCase{"Australia/Lord_Howe", Utc(2024, 10, 5, 15, 30), 5, "2024/10/05(土) 26:30:00 <"},
        LogicalCase{"Australia/Lord_Howe", Utc(2024, 10, 6, 13, 15), 5, "2024/10/06(日) 24:15:00 <"},
        LogicalCase{"Australia/Lord_Howe", Utc(2024, 4, 6, 14, 45), 5, "2024/04/06(土) 25:45:00 <"},
        LogicalCase{"Australia/Lord_Howe", Utc(2024, 4, 6, 15, 15), 5, "2024/04/06(土) 25:45:00 <"},
        LogicalCase{"Australia/Lord_Howe", Utc(2024, 4, 7, 13, 45), 5, "2024/04/07(日) 24:15:00 <"},
        // Apia left out 30 December 2011: its previous civil day is still the 30th.
        LogicalCase{"Pacific/Apia", Utc(2011, 12, 30, 9, 59, 59), 5, "2011/12/29(木) 23:59:59"},
        LogicalCase{"Pacific/Apia", Utc(2011, 12, 30, 10, 0), 5, "2011/12/30(金) 24:00:00 <"},
        LogicalCase{"Pacific/Apia", Utc(2011, 12, 30, 15, 0), 5, "2011/12/31(土) 05:00:00"},
        // Tokyo, and the day start hour at its edges.
        LogicalCase{"Asia/Tokyo", Utc(2024, 3, 30, 15, 45), 5, "2024/03/30(土) 24:45:00 <"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 3, 30, 19, 59, 59), 5, "2024/03/30(土) 28:59:59 <"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 3, 30, 20, 0), 5, "2024/03/31(日) 05:00:00"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 12, 31, 18, 0), 5, "2024/12/31(火) 27:00:00 <"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 2, 29, 16, 0), 5, "2024/02/29(木) 25:00:00 <"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 3, 30, 15, 45), 0, "2024/03/31(日) 00:45:00"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 3, 30, 15, 45), -1, "2024/03/31(日) 00:45:00"},
        LogicalCase{"Asia/Tokyo", Utc(2024, 3, 31, 5, 0), 24, "2024/03/30(土) 38:00:00 <"}));

// tm_yday counts from 0, so 365 is the 366th day. It has to be worked out again for the logical
// date; the civil date here is already 1 January, whose value would be 0.
TEST(LogicalClock, DayOfTheYearFollowsTheLogicalDate) {
    ScopedTimeZone zone("Asia/Tokyo");
    const common::LogicalTime lt = common::LogicalTimeAt(Utc(2024, 12, 31, 18, 0), 5);  // 1 January 03:00
    EXPECT_EQ(lt.date.tm_yday, 365);  // 31 December of a leap year
    EXPECT_EQ(lt.date.tm_hour, 3);    // the clock's own time of day
}

// --- the instant a wall time rings ------------------------------------------

struct WallCase {
    const char* zone;
    // Ordinary calendar numbers: the full year and months from 1. They may go beyond their range,
    // as in the Tokyo rows with month 13, 31 April or minute 90.
    int y, mo, d, h, mi;
    time_t want;
    const char* shown;  // "HH:MM" the clock shows at that instant
};

// Each row is checked through both forms of FirstLocalTime, the one taking numbers and the one
// taking a std::tm.
class FirstLocalTimeTest : public testing::TestWithParam<WallCase> {};

TEST_P(FirstLocalTimeTest, OnceTwiceOrSkipped) {
    const WallCase& c = GetParam();
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(common::FirstLocalTime(c.y, c.mo, c.d, c.h, c.mi), c.want)
        << c.zone << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, unlike the numbers in the case.
    fields.tm_year = c.y - 1900;
    fields.tm_mon = c.mo - 1;
    fields.tm_mday = c.d;
    fields.tm_hour = c.h;
    fields.tm_min = c.mi;
    // This form also writes the resolved time back into its argument. For 02:30 in Berlin's
    // skipped hour, fields goes in as 2:30 and comes out as 3:00.
    EXPECT_EQ(common::FirstLocalTime(fields), c.want);
    char shown[8];
    std::snprintf(shown, sizeof shown, "%02d:%02d", fields.tm_hour, fields.tm_min);
    // Read from fields after the call, so it checks the normalised wall time rather than the one
    // asked for.
    EXPECT_EQ(std::string(shown), c.shown);
    const std::tm back = common::LocalTm(c.want);
    EXPECT_EQ(fields.tm_mday, back.tm_mday);
    // fields went in with tm_isdst 0, so in summer this passes only if the call set the flag for
    // the instant it found.
    EXPECT_EQ(fields.tm_isdst, back.tm_isdst);
}

// A skipped time gives the first instant after the gap, so 02:00, 02:30 and 02:59 in Berlin all
// ring at 03:00, not shifted by their minutes. A repeated time gives its first pass: 02:30 on 27
// October is 00:30 UTC, not 01:30. Out-of-range fields carry: month 13, day 1, hour 24 of 2026 is
// midnight at the start of 2 January 2027, which is 15:00 UTC on the 1st in Tokyo.
INSTANTIATE_TEST_SUITE_P(
    Zones, FirstLocalTimeTest,
    testing::Values(
        // Berlin skips 02:00..02:59 on 31 March 2024 and goes through it twice on 27 October.
        WallCase{"Europe/Berlin", 2024, 3, 31, 1, 59, Utc(2024, 3, 31, 0, 59), "01:59"},
        WallCase{"Europe/Berlin", 2024, 3, 31, 2, 0, Utc(2024, 3, 31, 1, 0), "03:00"},
        WallCase{"Europe/Berlin", 2024, 3, 31, 2, 30, Utc(2024, 3, 31, 1, 0), "03:00"},
        WallCase{"Europe/Berlin", 2024, 3, 31, 2, 59, Utc(2024, 3, 31, 1, 0), "03:00"},
        WallCase{"Europe/Berlin", 2024, 3, 31, 3, 0, Utc(2024, 3, 31, 1, 0), "03:00"},
        WallCase{"Europe/Berlin", 2024, 3, 31, 3, 1, Utc(2024, 3, 31, 1, 1), "03:01"},
        WallCase{"Europe/Berlin", 2024, 10, 27, 1, 59, Utc(2024, 10, 26, 23, 59), "01:59"},
        WallCase{"Europe/Berlin", 2024, 10, 27, 2, 0, Utc(2024, 10, 27, 0, 0), "02:00"},
        WallCase{"Europe/Berlin", 2024, 10, 27, 2, 30, Utc(2024, 10, 27, 0, 30), "02:30"},
        WallCase{"Europe/Berlin", 2024, 10, 27, 2, 59, Utc(2024, 10, 27, 0, 59), "02:59"},
        WallCase{"Europe/Berlin", 2024, 10, 27, 3, 0, Utc(2024, 10, 27, 2, 0), "03:00"},
        WallCase{"America/New_York", 2024, 3, 10, 2, 30, Utc(2024, 3, 10, 7, 0), "03:00"},
        WallCase{"America/New_York", 2024, 11, 3, 1, 30, Utc(2024, 11, 3, 5, 30), "01:30"},
        // Lord Howe: 02:00..02:29 skipped on 6 October, 01:30..01:59 twice on 7 April.
        WallCase{"Australia/Lord_Howe", 2024, 10, 6, 2, 15, Utc(2024, 10, 5, 15, 30), "02:30"},
        WallCase{"Australia/Lord_Howe", 2024, 10, 6, 2, 30, Utc(2024, 10, 5, 15, 30), "02:30"},
        WallCase{"Australia/Lord_Howe", 2024, 4, 7, 1, 30, Utc(2024, 4, 6, 14, 30), "01:30"},
        WallCase{"Australia/Lord_Howe", 2024, 4, 7, 1, 45, Utc(2024, 4, 6, 14, 45), "01:45"},
        WallCase{"Australia/Lord_Howe", 2024, 4, 7, 2, 0, Utc(2024, 4, 6, 15, 30), "02:00"},
        // Apia: the whole of 30 December 2011 rings at the first moment of the 31st.
        WallCase{"Pacific/Apia", 2011, 12, 29, 23, 59, Utc(2011, 12, 30, 9, 59), "23:59"},
        WallCase{"Pacific/Apia", 2011, 12, 30, 0, 0, Utc(2011, 12, 30, 10, 0), "00:00"},
        WallCase{"Pacific/Apia", 2011, 12, 30, 12, 0, Utc(2011, 12, 30, 10, 0), "00:00"},
        WallCase{"Pacific/Apia", 2011, 12, 30, 23, 59, Utc(2011, 12, 30, 10, 0), "00:00"},
        WallCase{"Pacific/Apia", 2011, 12, 31, 0, 1, Utc(2011, 12, 30, 10, 1), "00:01"},
        // Tokyo, and fields the calendar carries.
        WallCase{"Asia/Tokyo", 2024, 3, 31, 2, 30, Utc(2024, 3, 30, 17, 30), "02:30"},
        WallCase{"Asia/Tokyo", 2026, 4, 31, 10, 0, Utc(2026, 5, 1, 1, 0), "10:00"},
        WallCase{"Asia/Tokyo", 2026, 3, 10, 0, 90, Utc(2026, 3, 9, 16, 30), "01:30"},
        WallCase{"Asia/Tokyo", 2026, 13, 1, 24, 0, Utc(2027, 1, 1, 15, 0), "00:00"}));

// Outside the changed hour a wall time names exactly one instant, so the two functions have no
// choice to make and must agree.
TEST(FirstLocalTime, AgreesWithTheCalendarLibraryWhereTheWallTimeComesOnce) {
    ScopedTimeZone zone("Europe/Berlin");
    // Every quarter hour of the day before each change and of the day itself,
    // except the hour that the change skips or repeats.
    for (const int month : {3, 10}) {
        // The days of Berlin's two changes in 2024, 31 March and 27 October.
        const int day = month == 3 ? 31 : 27;
        for (int q = 0; q < 4 * 48; ++q) {
            // Hours run from 0 to 47 counted from the day before, so hours past 23 also exercise
            // the carry into the next day. For q = 107 this gives 26:45, which is 02:45 on the day
            // of the change.
            const int h = q / 4, mi = q % 4 * 15;
            // Hour 26 is 02:00 to 02:59 on the day of the change, the hour skipped in March and
            // repeated in October.
            if (h == 26) continue;
            EXPECT_EQ(common::FirstLocalTime(2024, month, day - 1, h, mi),
                      common::MakeLocalTime(2024, month, day - 1, h, mi))
                << month << "/" << day - 1 << " +" << h << ":" << mi;
        }
    }
}

// --- the texts of the logical day, the night after a short or a long day -------

struct NightCase {
    // Expected texts for one instant shortly after midnight. In each row the clock is already on
    // Monday while the logical day is still Sunday, so a text built from the civil date shows the
    // wrong weekday as well as the wrong day.
    const char* zone;
    time_t at;              // 00:45 local time
    const char* bellDate;   // the bell text's "YYYY/MM/DD(w)  HH:MM"
    const char* clockText;  // the caption's time text
    const char* dateLine;
    int todayDay, tomorrowDay;  // the settings dialog's date buttons
};

class NightAfterTheChangeTest : public testing::TestWithParam<NightCase> {};

// Several separate functions derive their text or fields from the same instant. Checking them side
// by side ensures that they agree on the logical day, so a bell never names another date than the
// caption or the dialog.
TEST_P(NightAfterTheChangeTest, EveryTextShowsThePreviousDayAnd24) {
    const NightCase& c = GetParam();
    ScopedTimeZone zone(c.zone);
    scheduler_test::TestDoc t;
    // With the day starting at 5, 00:45 still belongs to the previous day; every expectation below
    // depends on this.
    t.doc.options.dayStartHour = 5;
    chimko::AlarmSetting& s = *t.doc.Setting(4);
    testsupport::SetUtf8(s.title, "夜食");

    const chimko::BellInputs bell{s, 4, chimko::BellKind::Main, t.doc.options, t.doc.Folders()};
    // The bell text is compared in Shift-JIS, so the expected string is converted as a whole; the
    // clock and date texts below are compared as written.
    EXPECT_EQ(chimko::BellText(bell, c.at),
              testsupport::Sjis(std::string("お時間ですょ ・・・ 設定番号:04 ") + c.bellDate + "\r\n夜食"));
    EXPECT_EQ(chimko::ClockTimeText(c.at, 5), c.clockText);
    EXPECT_EQ(chimko::MakeDateLine(c.at, 5).text, c.dateLine);
    EXPECT_TRUE(chimko::MakeDateLine(c.at, 5).pink);
    EXPECT_EQ(chimko::DisplayedHour(common::LocalTm(c.at), 5), 24);
    EXPECT_EQ(chimko::BellDesktopNotice(bell, c.at).body, "24:45 お時間ですょ");
    // Only the leading time is checked, five ASCII characters, so the wording after it may change
    // freely.
    EXPECT_EQ(chimko::KitchenEndDesktopNotice(t.doc.options, c.at).body.substr(0, 5), "24:45");

    // Works on a copy, which leaves the document's setting as it was for the bell used above.
    chimko::AlarmSetting fromNow = s;
    chimko::SetMainBellFromNow(fromNow, 0, c.at, t.doc.options);
    // The bell is stored in logical hours, 24:45 and not 0:45, so that it matches the logical date
    // it belongs to.
    EXPECT_EQ(fromNow.hour, 24);
    EXPECT_EQ(fromNow.minute, 45);
    EXPECT_EQ(chimko::LogicalToday(c.at, false, t.doc.options).tm_mday, c.todayDay);
    // Tomorrow is counted from the logical day and carries over the month: after 31 March it is 1,
    // the same day the wall clock already shows.
    EXPECT_EQ(chimko::LogicalToday(c.at, true, t.doc.options).tm_mday, c.tomorrowDay);
}

// The rows cover the night after a short day, after a long day and after a half-hour change, with
// Tokyo as the control. The formats differ on purpose in the expectations: the bell date and the
// date line pad the month and day to two digits, the caption does not, as in 10/6.
INSTANTIATE_TEST_SUITE_P(
    Zones, NightAfterTheChangeTest,
    testing::Values(NightCase{"Europe/Berlin", Utc(2024, 3, 31, 22, 45), "2024/03/31(日)  24:45",
                              " 24:45:00 - 3/31(日)", "2024年03月31日(日)", 31, 1},
                    NightCase{"America/New_York", Utc(2024, 3, 11, 4, 45), "2024/03/10(日)  24:45",
                              " 24:45:00 - 3/10(日)", "2024年03月10日(日)", 10, 11},
                    NightCase{"Europe/Berlin", Utc(2024, 10, 27, 23, 45), "2024/10/27(日)  24:45",
                              " 24:45:00 - 10/27(日)", "2024年10月27日(日)", 27, 28},
                    NightCase{"Australia/Lord_Howe", Utc(2024, 10, 6, 13, 45), "2024/10/06(日)  24:45",
                              " 24:45:00 - 10/6(日)", "2024年10月06日(日)", 6, 7},
                    NightCase{"Asia/Tokyo", Utc(2024, 3, 31, 15, 45), "2024/03/31(日)  24:45",
                              " 24:45:00 - 3/31(日)", "2024年03月31日(日)", 31, 1}));

// The month must come from the logical date too. Taken from the civil date it would be April, and
// the calendar would turn the page while the other texts still show 31 March.
TEST(CalendarMonth, FollowsTheLogicalDateAtTheEndOfAShortMonthEndDay) {
    ScopedTimeZone zone("Europe/Berlin");
    // 1 April 00:45 CEST, the night after 31 March of 23 hours: still March.
    const chimko::YearMonth shown = chimko::CalendarMonth(Utc(2024, 3, 31, 22, 45), 5, 0);
    EXPECT_EQ(shown.year, 2024);
    EXPECT_EQ(shown.month, 3);
}

}  // namespace
