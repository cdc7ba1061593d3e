// Clock band texts: status line countdown and colour, caption, big numbers,
// date line, calendar pages and the mouse areas of the band.
#include "chimko/scheduler/clock_texts.h"
#include "chimko/scheduler/due_queue.h"
#include "chimko/scheduler/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace {

using chimko::ClockHit;
using chimko::CountdownUpdate;
using common::MakeLocalTime;

// Fixed zone without daylight saving, so that local times are exact.
const bool kZoneSet = [] {
    // The overwrite flag replaces a TZ inherited from the environment, and tzset makes the C
    // library take it up. This runs while the namespace's constants are initialised, so the zone
    // is in place before a test body calls MakeLocalTime.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    return true;
}();

// --- countdown -------------------------------------------------------------

struct CountdownCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char* name;
    long secondsBefore;
    // The expected text up to and including the space before the kind; the test appends kind and
    // title itself.
    const char* countdown;
    // 1 from one hour upwards, 2 from a minute to just under an hour, 3 below a minute.
    int colour;
};

class CountdownTest : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(CountdownTest, TextAndColour) {
    const CountdownCase& c = GetParam();
    const time_t due = MakeLocalTime(2024, 3, 5, 7, 30);
    // Counting back from a fixed due time lets a row state just the remaining seconds, whatever
    // day the tick falls on: 3 * 86400 + 4 * 3600 + 5 * 60 + 6 lands on 2 March and must still
    // read 3日4時間5分06秒.
    const time_t tick = due - c.secondsBefore;
    CountdownUpdate u = chimko::MakeCountdownUpdate(due, tick, 7, "T07", "朝の会議", false, 5);
    EXPECT_EQ(u.state, CountdownUpdate::State::Counting);
    EXPECT_EQ(u.secondsLeft, c.secondsBefore);
    EXPECT_EQ(u.statusColour, c.colour);
    EXPECT_EQ(u.countdownText, std::string(c.countdown) + "T07 朝の会議");
    EXPECT_EQ(u.caption, u.countdownText);
}

// The rows sit on both sides of the hour limit (3600 and 3599) and on the last minute-style value,
// 60. Once a larger unit is shown, the smaller ones stay even at zero, as in 1日0時間0分00秒. Seconds
// have two digits after minutes, but no padding when they stand alone (1秒).
INSTANTIATE_TEST_SUITE_P(
    Table, CountdownTest,
    ::testing::Values(CountdownCase{"TwoHours", 2 * 3600, "♪2時間0分00秒 ", 1},
                      CountdownCase{"OneHourExactly", 3600, "♪1時間0分00秒 ", 1},
                      CountdownCase{"JustUnderAnHour", 3599, "♪残り 59分59秒 ", 2},
                      CountdownCase{"NinetySeconds", 90, "♪残り 1分30秒 ", 2},
                      CountdownCase{"OneMinute", 60, "♪残り 1分00秒 ", 2},
                      CountdownCase{"ThirtySeconds", 30, "♪残り僅か 30秒 ", 3},
                      CountdownCase{"OneSecond", 1, "♪残り僅か 1秒 ", 3},
                      CountdownCase{"OneDay", 86400, "♪1日0時間0分00秒 ", 1},
                      CountdownCase{"SeveralDays", 3 * 86400 + 4 * 3600 + 5 * 60 + 6, "♪3日4時間5分06秒 ", 1},
                      CountdownCase{"DaysMinutesOnly", 2 * 86400 + 59 * 60 + 59, "♪2日0時間59分59秒 ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CountdownUpdateTest, PreBellRowKindAndEmptyTitle) {
    const time_t due = MakeLocalTime(2024, 3, 5, 7, 30);
    // 125 seconds are 2 * 60 + 5, hence 2分05秒. With an empty title the space after the kind
    // remains at the end of the line.
    CountdownUpdate u = chimko::MakeCountdownUpdate(due, due - 125, 12, "*12", "", false, 5);
    EXPECT_EQ(u.countdownText, "♪残り 2分05秒 *12 ");
}

TEST(CountdownUpdateTest, EmptyScheduleShowsTimeInCaptionAndDefaultColour) {
    const time_t tick = MakeLocalTime(2024, 3, 5, 14, 7, 9);  // Tuesday
    // A due time of 0 stands for no bell at all, so kind, title and number are passed empty.
    CountdownUpdate u = chimko::MakeCountdownUpdate(0, tick, 0, "", "", false, 5);
    EXPECT_EQ(u.state, CountdownUpdate::State::NothingScheduled);
    EXPECT_EQ(u.statusColour, 0);
    EXPECT_EQ(u.caption, " 14:07:09 - 3/5(火)");
    EXPECT_TRUE(u.countdownText.empty());
}

// Once the bell is due the line names it: no "♪残り僅か 1秒" is left over.
TEST(CountdownUpdateTest, DueTickNamesTheRingingBellWithColourOne) {
    const time_t due = MakeLocalTime(2024, 3, 5, 7, 30);
    // Zero seconds left already counts as due, not as a countdown of 0秒, and the text stays the
    // same ten minutes later.
    for (long late : {0L, 1L, 600L}) {
        CountdownUpdate u = chimko::MakeCountdownUpdate(due, due + late, 3, "T03", "朝の会議", false, 5);
        EXPECT_EQ(u.state, CountdownUpdate::State::Due) << late;
        EXPECT_EQ(u.statusColour, 1) << late;
        EXPECT_EQ(u.countdownText, "♪T03 朝の会議") << late;
        EXPECT_EQ(u.caption, u.countdownText) << late;
    }
    // With the clock flag set, the bell's name still goes to the countdown text while the caption
    // shows the time of the tick.
    const CountdownUpdate clock = chimko::MakeCountdownUpdate(due, due, 3, "*03", "x", true, 5);
    EXPECT_EQ(clock.countdownText, "♪*03 x");
    EXPECT_EQ(clock.caption, " 07:30:00 - 3/5(火)");
}

TEST(CountdownUpdateTest, TitleAlwaysClockPutsTimeTextInCaption) {
    const time_t due = MakeLocalTime(2024, 3, 6, 2, 0);
    const time_t tick = MakeLocalTime(2024, 3, 6, 1, 10, 0);  // Wednesday 01:10 = Tuesday 25:10
    // The countdown uses the real difference, 02:00 - 01:10 = 50 minutes. The day start of 5
    // affects just the clock text, where 1 + 24 gives hour 25 of the day before.
    CountdownUpdate clock = chimko::MakeCountdownUpdate(due, tick, 4, "T04", "夜", true, 5);
    EXPECT_EQ(clock.caption, " 25:10:00 - 3/5(火)");
    EXPECT_EQ(clock.countdownText, "♪残り 50分00秒 T04 夜");
    CountdownUpdate count = chimko::MakeCountdownUpdate(due, tick, 4, "T04", "夜", false, 5);
    EXPECT_EQ(count.caption, count.countdownText);
}

TEST(CountdownUpdateTest, FromTheDocumentConvertsTheShiftJisTitle) {
    common::FixedClock clock(MakeLocalTime(2024, 3, 5, 6, 0));
    chimko::CChimkoDoc doc{"/nonexistent-chimko-clock-test/Chimko", clock};
    chimko::CDueQueue queue;
    // A reference into the queue: the rows are filled in place, and Pick must run after a change
    // before Next or the countdown can reflect it.
    chimko::ScheduleTable& table = queue.Table();
    table.count = 1;
    common::SetFieldText(table.rows[0].kind, "T05");
    common::SetFieldText(table.rows[0].date, "2024/03/05");
    common::SetFieldText(table.rows[0].time, "07:30");
    common::SetFieldText(table.rows[0].title, common::Utf8ToSjisLossy("朝の会議"));
    queue.Pick();
    // Asserted, not merely expected, because the lines below dereference the optional.
    ASSERT_TRUE(queue.Next().has_value());
    ASSERT_EQ(queue.Next()->due, MakeLocalTime(2024, 3, 5, 7, 30));
    doc.options.dayStartHour = 5;
    doc.options.titleAlwaysClock = 0;
    // 90 seconds before 07:30:00 is 07:28:30, the time the caption must show below. It comes from
    // the tick, not from the document's clock, which stands at 06:00.
    const time_t tick = queue.Next()->due - 90;
    CountdownUpdate u = chimko::MakeCountdownUpdate(doc, queue, tick);
    EXPECT_EQ(u.countdownText, "♪残り 1分30秒 T05 朝の会議");
    EXPECT_EQ(u.caption, u.countdownText);
    doc.options.titleAlwaysClock = 1;
    EXPECT_EQ(chimko::MakeCountdownUpdate(doc, queue, tick).caption, " 07:28:30 - 3/5(火)");
    // The row keeps its text; the count alone takes it out of the schedule, and the second Pick
    // drops the bell chosen earlier.
    table.count = 0;
    queue.Pick();
    EXPECT_EQ(chimko::MakeCountdownUpdate(doc, queue, tick).state, CountdownUpdate::State::NothingScheduled);
}

// --- time text, numbers, date line across midnight ------------------------

struct MidnightCase {
    // Hours before this one belong to the previous day and are shown as 24 and up; 0 gives plain
    // midnight changes.
    int dayStartHour;
    int h, mi, s;  // local time on 2024-03-05 (Tuesday) or the next day when h >= 24
    // Two characters wide, padded on the left with a space.
    const char* hourText;
    const char* timeText;
    const char* dateLine;
    // True while the displayed hour is 24 or more, that is, while the date shown lags behind the
    // real one.
    bool pink;
};

class MidnightTest : public ::testing::TestWithParam<MidnightCase> {};

TEST_P(MidnightTest, NumbersTimeTextAndDateLine) {
    const MidnightCase& c = GetParam();
    const time_t t = MakeLocalTime(2024, 3, 5, c.h, c.mi, c.s);
    const std::tm tm = common::LocalTm(t);
    // The comparison yields 0 or 1, used as the start position: " 5" loses its pad and becomes
    // "5", "23" stays whole, matching the unpadded to_string.
    EXPECT_EQ(std::to_string(chimko::DisplayedHour(tm, c.dayStartHour)),
              std::string(c.hourText).substr(c.hourText[0] == ' '));
    EXPECT_EQ(chimko::ClockTimeText(t, c.dayStartHour), c.timeText);
    chimko::DateLine line = chimko::MakeDateLine(t, c.dayStartHour);
    EXPECT_EQ(line.text, c.dateLine);
    EXPECT_EQ(line.pink, c.pink);
}

// With a day start of 5, the rows bracket both changes: 23:59:59 to 24:00:00 turns pink but keeps
// the date, and 28:59:59 to 29:00:00 becomes 05:00:00 of the next day, no longer pink.
INSTANTIATE_TEST_SUITE_P(
    Table, MidnightTest,
    ::testing::Values(MidnightCase{0, 23, 59, 59, "23", " 23:59:59 - 3/5(火)", "2024年03月05日(火)", false},
                      MidnightCase{0, 24, 0, 0, " 0", " 00:00:00 - 3/6(水)", "2024年03月06日(水)", false},
                      MidnightCase{5, 23, 59, 59, "23", " 23:59:59 - 3/5(火)", "2024年03月05日(火)", false},
                      MidnightCase{5, 24, 0, 0, "24", " 24:00:00 - 3/5(火)", "2024年03月05日(火)", true},
                      MidnightCase{5, 28, 59, 59, "28", " 28:59:59 - 3/5(火)", "2024年03月05日(火)", true},
                      MidnightCase{5, 29, 0, 0, " 5", " 05:00:00 - 3/6(水)", "2024年03月06日(水)", false},
                      MidnightCase{5, 9, 4, 3, " 9", " 09:04:03 - 3/5(火)", "2024年03月05日(火)", false}));

TEST(DateLineTest, BeforeDayStartOnFirstOfYearShowsLastYear) {
    // 03:00 is before 5, so it reads as 27:00 of the day before, which takes day, month and year
    // back together.
    const time_t t = MakeLocalTime(2025, 1, 1, 3, 0, 0);
    chimko::DateLine line = chimko::MakeDateLine(t, 5);
    EXPECT_EQ(line.text, "2024年12月31日(火)");
    EXPECT_TRUE(line.pink);
    EXPECT_EQ(chimko::ClockTimeText(t, 5), " 27:00:00 - 12/31(火)");
}

// --- calendar --------------------------------------------------------------

struct ShiftCase {
    int year, month, offset;
    int wantYear, wantMonth;
};

class ShiftMonthTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftMonthTest, CarriesIntoYears) {
    const ShiftCase& c = GetParam();
    chimko::YearMonth ym = chimko::ShiftMonth(c.year, c.month, c.offset);
    EXPECT_EQ(ym.year, c.wantYear);
    EXPECT_EQ(ym.month, c.wantMonth);
}

// Offsets beyond a year must carry more than once: January 2024 less 13 months is December 2022,
// and May 2024 plus 30 months (two years and six months) is November 2026. December and January
// are the months where a wrong carry shows up.
INSTANTIATE_TEST_SUITE_P(Table, ShiftMonthTest,
                         ::testing::Values(ShiftCase{2024, 1, -1, 2023, 12}, ShiftCase{2024, 12, 1, 2025, 1},
                                           ShiftCase{2024, 6, 0, 2024, 6}, ShiftCase{2024, 1, -12, 2023, 1},
                                           ShiftCase{2024, 1, -13, 2022, 12},
                                           ShiftCase{2024, 3, -14, 2023, 1},
                                           ShiftCase{2024, 12, 12, 2025, 12},
                                           ShiftCase{2024, 12, 13, 2026, 1},
                                           ShiftCase{2024, 5, 30, 2026, 11}));

TEST(CalendarMonthTest, BaseMonthFollowsTheLogicalDay) {
    // 1 April 02:00 with the day starting at 5 still belongs to 31 March.
    const time_t t = MakeLocalTime(2024, 4, 1, 2, 0);
    EXPECT_EQ(chimko::CalendarMonth(t, 5, 0).month, 3);
    // The same instant with a day start of 0 is already in April.
    EXPECT_EQ(chimko::CalendarMonth(t, 0, 0).month, 4);
    chimko::YearMonth back = chimko::CalendarMonth(MakeLocalTime(2024, 1, 10, 12), 5, -1);
    EXPECT_EQ(back.year, 2023);
    EXPECT_EQ(back.month, 12);
}

TEST(CalendarPageTest, MonthBeginningOnSundayKeepsDayOneBlack) {
    chimko::CalendarPage p = chimko::MakeCalendarPage({2023, 10});  // 1 Oct 2023 is a Sunday
    EXPECT_EQ(p.heading, "＜   2023年10月   ＞");
    EXPECT_EQ(p.weekdayLine, "日 月 火 水 木 金 土");
    ASSERT_EQ(p.weeks.size(), 5u);
    // A day takes three characters, two right-aligned digits and a space, so a line is 7 * 3 = 21
    // long.
    EXPECT_EQ(p.weeks[0].text, " 1  2  3  4  5  6  7 ");
    // The first line is not marked red even though its Sunday cell holds the 1st; the lines after
    // it are.
    EXPECT_FALSE(p.weeks[0].sundayRed);
    EXPECT_EQ(p.weeks[1].text, " 8  9 10 11 12 13 14 ");
    EXPECT_TRUE(p.weeks[1].sundayRed);
    EXPECT_EQ(p.weeks[1].sundayText, " 8");
    // Cells after the last day are blanks, which keeps the width at 21.
    EXPECT_EQ(p.weeks[4].text, "29 30 31             ");
    EXPECT_EQ(p.weeks[4].sundayText, "29");
    for (const auto& w : p.weeks) EXPECT_EQ(w.text.size(), 21u);
}

TEST(CalendarPageTest, LeapFebruaryHas29Days) {
    chimko::CalendarPage p = chimko::MakeCalendarPage({2024, 2});  // starts on Thursday
    EXPECT_EQ(p.heading, "＜   2024年 2月   ＞");
    ASSERT_EQ(p.weeks.size(), 5u);
    // Four empty cells, Sunday to Wednesday, make 12 blanks before the 1st.
    EXPECT_EQ(p.weeks[0].text, "             1  2  3 ");
    EXPECT_EQ(p.weeks[4].text, "25 26 27 28 29       ");
    chimko::CalendarPage plain = chimko::MakeCalendarPage({2023, 2});
    // The last line is where a 29th would appear; finding 28 there as well shows that the month
    // was not cut short.
    EXPECT_EQ(plain.weeks.back().text.find("29"), std::string::npos);
    EXPECT_NE(plain.weeks.back().text.find("28"), std::string::npos);
}

TEST(CalendarPageTest, SixLinesWhenTheMonthStartsLateInTheWeek) {
    chimko::CalendarPage p = chimko::MakeCalendarPage({2024, 3});  // 1 March 2024 is a Friday
    // Five empty cells and 31 days need 36 cells, one more than five lines hold, so the 31st gets
    // a line to itself.
    ASSERT_EQ(p.weeks.size(), 6u);
    EXPECT_EQ(p.weeks[0].text, "                1  2 ");
    EXPECT_EQ(p.weeks[5].text, "31                   ");
    EXPECT_TRUE(p.weeks[5].sundayRed);
    EXPECT_EQ(p.weeks[5].sundayText, "31");
}

TEST(CalendarPageTest, FebruaryStartingOnSundayFillsFourLines) {
    chimko::CalendarPage p = chimko::MakeCalendarPage({2015, 2});  // 1 Feb 2015: Sunday, 28 days
    // 28 days from a Sunday fill exactly 4 * 7 cells, and no blank fifth line may follow.
    ASSERT_EQ(p.weeks.size(), 4u);
    EXPECT_EQ(p.weeks[3].text, "22 23 24 25 26 27 28 ");
}

// --- calendar paging ------------------------------------------------------

TEST(CalendarHitTest, OffsetAfterClicks) {
    EXPECT_EQ(chimko::ApplyCalendarHit(ClockHit::PrevMonth, 0), -1);
    EXPECT_EQ(chimko::ApplyCalendarHit(ClockHit::NextMonth, -1), 0);
    // Returns to 0 from whatever distance, unlike the two paging hits, which move by one month.
    EXPECT_EQ(chimko::ApplyCalendarHit(ClockHit::CurrentMonth, 17), 0);
    // Hits unrelated to paging hand the offset back unchanged, so stopping a sound does not turn
    // the calendar page.
    EXPECT_EQ(chimko::ApplyCalendarHit(ClockHit::StopSound, 3), 3);
    EXPECT_EQ(chimko::ApplyCalendarHit(ClockHit::None, -4), -4);
}

}  // namespace
