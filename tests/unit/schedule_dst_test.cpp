// Bells across daylight-saving changes: the clock is ticked second by second
// through the hours around a change, with the table rebuilt only after bells,
// or also every second (as a user pressing OK all the time would), and every
// bell that rings is counted. A bell in an hour the clock skips rings once at
// the first instant after the gap; one in an hour that comes twice rings once,
// the first time; no rebuild skips or repeats either.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "chimko/scheduler/due_check.h"
#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/due_tick.h"
#include "support/scheduler_test_doc.h"
#include "support/time_zone.h"

namespace {

using chimko::AlarmSetting;
using chimko::BellKind;
using chimko::CChimkoDoc;
using scheduler_test::EveryDay;
using scheduler_test::Rang;
using testsupport::ScopedTimeZone;
using testsupport::Utc;

constexpr BellKind M = BellKind::Main;
constexpr BellKind P = BellKind::Pre;

void Repeat(AlarmSetting& s, int interval, int count) {
    s.repeatEnabled = 1;
    s.repeatInterval = interval;
    s.repeatCount = count;
}

void PreBell(AlarmSetting& s, int minutes) {
    s.preEnabled = 1;
    s.preMinutes = minutes;
}

struct DstCase {
    const char* name;
    const char* zone;
    std::function<void(CChimkoDoc&)> settings;
    time_t from, to;  // the ticks run from .. to - 1
    std::vector<Rang> want;
    int dayStartHour = 5;
};

// Ticks every second from c.from; rebuilds every second too when asked.
std::vector<Rang> TickThrough(const DstCase& c, bool rebuildEverySecond) {
    scheduler_test::TestDoc t;
    t.doc.options.dayStartHour = c.dayStartHour;
    c.settings(t.doc);
    chimko::CDueQueue queue;
    std::vector<Rang> rang;
    chimko::RefreshSchedule(t.doc, queue, c.from);
    for (time_t now = c.from; now < c.to; ++now) {
        // The firing sequence takes the slot at once.
        scheduler_test::RunDueTick(t.doc, queue, now, [&](const chimko::DueBell& bell) {
            rang.push_back({bell.settingNo, bell.kind, now});
            queue.ReleaseSlot();
        });
        if (rebuildEverySecond) chimko::RefreshSchedule(t.doc, queue, now);
    }
    return rang;
}

class DstBellsTest : public testing::TestWithParam<std::tuple<DstCase, bool>> {};

TEST_P(DstBellsTest, EachBellRingsOnceAtItsInstant) {
    const auto& [c, rebuildEverySecond] = GetParam();
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(TickThrough(c, rebuildEverySecond), c.want);
}

const DstCase kCases[] = {
    {"BerlinSpringGapAndTheBellAfterIt", "Europe/Berlin",
     [](CChimkoDoc& d) {
         EveryDay(d, 1, 2, 30);  // 31 March 2024: 02:00 .. 02:59 do not exist
         EveryDay(d, 2, 3, 15);
     },
     Utc(2024, 3, 30, 22, 0), Utc(2024, 3, 31, 4, 0),
     {{1, M, Utc(2024, 3, 31, 1, 0)}, {2, M, Utc(2024, 3, 31, 1, 15)}}},
    {"BerlinAutumnRepeatedHour", "Europe/Berlin",
     [](CChimkoDoc& d) {
         EveryDay(d, 1, 2, 30);  // 27 October 2024: 02:00 .. 02:59 come twice
         EveryDay(d, 2, 2, 10);
     },
     Utc(2024, 10, 26, 22, 0), Utc(2024, 10, 27, 4, 0),
     {{2, M, Utc(2024, 10, 27, 0, 10)}, {1, M, Utc(2024, 10, 27, 0, 30)}}},
    {"NewYorkSpring", "America/New_York", [](CChimkoDoc& d) { EveryDay(d, 1, 2, 30); }, Utc(2024, 3, 10, 5, 0),
     Utc(2024, 3, 10, 12, 0), {{1, M, Utc(2024, 3, 10, 7, 0)}}},
    {"NewYorkAutumn", "America/New_York", [](CChimkoDoc& d) { EveryDay(d, 1, 1, 30); }, Utc(2024, 11, 3, 3, 0),
     Utc(2024, 11, 3, 12, 0), {{1, M, Utc(2024, 11, 3, 5, 30)}}},
    {"LordHoweSpringHalfHourGap", "Australia/Lord_Howe",
     [](CChimkoDoc& d) {
         EveryDay(d, 1, 2, 15);  // 6 October 2024: 02:00 .. 02:29 do not exist
         EveryDay(d, 2, 2, 30);
     },
     Utc(2024, 10, 5, 13, 0), Utc(2024, 10, 5, 20, 0),
     {{1, M, Utc(2024, 10, 5, 15, 30)}, {2, M, Utc(2024, 10, 5, 15, 30) + 1}}},
    {"LordHoweAutumnHalfHourTwice", "Australia/Lord_Howe",
     [](CChimkoDoc& d) { EveryDay(d, 1, 1, 45); },  // 7 April 2024: 01:30 .. 01:59 come twice
     Utc(2024, 4, 6, 12, 0), Utc(2024, 4, 6, 20, 0), {{1, M, Utc(2024, 4, 6, 14, 45)}}},
    {"ApiaSkippedDay", "Pacific/Apia",
     [](CChimkoDoc& d) {
         EveryDay(d, 1, 12, 0);  // the 30th's noon rings at the first moment of the 31st
         EveryDay(d, 2, 2, 0);   // 26:00 of the 29th is 02:00 of the 30th
     },
     Utc(2011, 12, 29, 12, 0), Utc(2011, 12, 31, 12, 0),
     {{1, M, Utc(2011, 12, 29, 22, 0)},
      {1, M, Utc(2011, 12, 30, 10, 0)},
      {2, M, Utc(2011, 12, 30, 10, 0) + 1},
      {2, M, Utc(2011, 12, 30, 12, 0)},
      {1, M, Utc(2011, 12, 30, 22, 0)}}},
    {"TokyoKeepsItsClock", "Asia/Tokyo",
     [](CChimkoDoc& d) {
         EveryDay(d, 1, 2, 30);
         EveryDay(d, 2, 3, 15);
     },
     Utc(2024, 3, 30, 15, 0), Utc(2024, 3, 30, 21, 0),
     {{1, M, Utc(2024, 3, 30, 17, 30)}, {2, M, Utc(2024, 3, 30, 18, 15)}}},
    // Runs 02:00, 02:20 and 02:40 fall into the gap and ring once, with run 1,
    // at 03:00, the minute of run 4; run 5 follows at 03:20.
    {"BerlinSpringRepeatRunsInTheGap", "Europe/Berlin", [](CChimkoDoc& d) { Repeat(EveryDay(d, 1, 2, 0), 20, 5); },
     Utc(2024, 3, 30, 22, 0), Utc(2024, 3, 31, 4, 0),
     {{1, M, Utc(2024, 3, 31, 1, 0)}, {1, M, Utc(2024, 3, 31, 1, 20)}}},
    {"BerlinAutumnRepeatRunsAcrossTheRepeatedHour", "Europe/Berlin",
     [](CChimkoDoc& d) { Repeat(EveryDay(d, 1, 2, 0), 30, 4); }, Utc(2024, 10, 26, 22, 0), Utc(2024, 10, 27, 4, 0),
     {{1, M, Utc(2024, 10, 27, 0, 0)},
      {1, M, Utc(2024, 10, 27, 0, 30)},
      {1, M, Utc(2024, 10, 27, 2, 0)},
      {1, M, Utc(2024, 10, 27, 2, 30)}}},
    // 30 minutes before 03:10 CET is 02:40 the second time round: it rings at
    // the first 02:40.
    {"BerlinAutumnPreBellOnTheRepeatedHour", "Europe/Berlin", [](CChimkoDoc& d) { PreBell(EveryDay(d, 1, 3, 10), 30); },
     Utc(2024, 10, 26, 22, 0), Utc(2024, 10, 27, 4, 0),
     {{1, P, Utc(2024, 10, 27, 0, 40)}, {1, M, Utc(2024, 10, 27, 2, 10)}}},
    {"BerlinSpringPreBellOfABellInTheGap", "Europe/Berlin", [](CChimkoDoc& d) { PreBell(EveryDay(d, 1, 2, 30), 10); },
     Utc(2024, 3, 30, 22, 0), Utc(2024, 3, 31, 4, 0),
     {{1, P, Utc(2024, 3, 31, 0, 50)}, {1, M, Utc(2024, 3, 31, 1, 0)}}},
    // The day off is a logical day: that of the 30th holds the bell of the gap.
    {"BerlinSpringDayOffOnTheDayOfTheGap", "Europe/Berlin",
     [](CChimkoDoc& d) {
         AlarmSetting& s = EveryDay(d, 1, 2, 30);
         s.dayOffEnabled = 1;
         s.dayOffYear = 2024, s.dayOffMonth = 3, s.dayOffDay = 30;
     },
     Utc(2024, 3, 29, 22, 0), Utc(2024, 4, 1, 4, 0), {{1, M, Utc(2024, 3, 30, 1, 30)}, {1, M, Utc(2024, 4, 1, 0, 30)}}},
    {"BerlinSpringMonthEnd", "Europe/Berlin",
     [](CChimkoDoc& d) {
         AlarmSetting& s = EveryDay(d, 1, 2, 30);
         s.mode = 4;
         s.dateDay = 0;  // the last day of the month, 31 March, which starts at midnight
     },
     Utc(2024, 3, 29, 22, 0), Utc(2024, 3, 31, 4, 0), {{1, M, Utc(2024, 3, 31, 1, 0)}}, 0},
    {"BerlinSpringSaturdays", "Europe/Berlin",
     [](CChimkoDoc& d) {
         AlarmSetting& s = EveryDay(d, 1, 2, 30);  // 26:30 of Saturday the 30th
         s.mode = 2;
         s.weekday = 7;
         s.weekNumber = 0;
     },
     Utc(2024, 3, 29, 22, 0), Utc(2024, 3, 31, 4, 0), {{1, M, Utc(2024, 3, 31, 1, 0)}}},
    // The day starts at 02:00, which 31 March does not have.
    {"BerlinSpringDayStartInTheGap", "Europe/Berlin",
     [](CChimkoDoc& d) {
         EveryDay(d, 1, 1, 30);  // 25:30 of the 30th
         EveryDay(d, 2, 2, 30);  // 02:30 of the 31st
     },
     Utc(2024, 3, 30, 22, 0), Utc(2024, 3, 31, 4, 0),
     {{1, M, Utc(2024, 3, 31, 0, 30)}, {2, M, Utc(2024, 3, 31, 1, 0)}}, 2},
    {"BerlinAutumnDayStartInTheRepeatedHour", "Europe/Berlin", [](CChimkoDoc& d) { EveryDay(d, 1, 2, 30); },
     Utc(2024, 10, 26, 22, 0), Utc(2024, 10, 27, 4, 0), {{1, M, Utc(2024, 10, 27, 0, 30)}}, 2},
};

INSTANTIATE_TEST_SUITE_P(Zones, DstBellsTest, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<DstBellsTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_RebuiltEverySecond" : "_RebuiltAfterBells");
                         });

// --- what the lists show ------------------------------------------------------

std::string U8(std::string_view sjis) { return common::SjisToUtf8Lossy(sjis); }

std::string RowText(const chimko::ScheduleRow& r) {
    return U8(common::FieldText(r.kind)) + " " + U8(common::FieldText(r.date)) + " " +
           U8(common::FieldText(r.time)) + " | " + U8(common::FieldText(r.extendedDate)) + " " +
           U8(common::FieldText(r.extendedTime));
}

struct RowCase {
    const char* zone;
    std::function<void(CChimkoDoc&)> settings;
    time_t now;
    std::vector<std::string> rows;
    std::vector<time_t> ringAt;
};

class DstRowsTest : public testing::TestWithParam<RowCase> {};

TEST_P(DstRowsTest, RowsGiveTheTimeTheBellRingsAt) {
    const RowCase& c = GetParam();
    ScopedTimeZone zone(c.zone);
    scheduler_test::TestDoc t;
    t.doc.options.dayStartHour = 5;
    c.settings(t.doc);
    chimko::BuildSchedule(t.doc, t.table, c.now);
    chimko::SortSchedule(t.table);
    std::vector<std::string> rows;
    std::vector<time_t> ringAt;
    for (int i = 0; i < t.table.count; ++i) {
        rows.push_back(RowText(t.table.rows[i]));
        ringAt.push_back(chimko::ScheduleRowTime(t.table.rows[i]));
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ringAt, c.ringAt);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DstRowsTest,
    testing::Values(RowCase{"Europe/Berlin",
                            [](CChimkoDoc& d) { PreBell(EveryDay(d, 1, 2, 30), 10); },
                            Utc(2024, 3, 30, 22, 0),
                            {"*01 2024/03/31(日) 01:50 | 2024/03/30(土) 25:50",
                             "T01 2024/03/31(日) 03:00 | 2024/03/30(土) 27:00"},
                            {Utc(2024, 3, 31, 0, 50), Utc(2024, 3, 31, 1, 0)}},
                    RowCase{"Europe/Berlin",
                            [](CChimkoDoc& d) { PreBell(EveryDay(d, 1, 3, 10), 30); },
                            Utc(2024, 10, 26, 22, 0),
                            {"*01 2024/10/27(日) 02:40 | 2024/10/26(土) 26:40",
                             "T01 2024/10/27(日) 03:10 | 2024/10/26(土) 27:10"},
                            {Utc(2024, 10, 27, 0, 40), Utc(2024, 10, 27, 2, 10)}},
                    // In the second pass of the repeated hour, 02:30 has rung: tomorrow's row.
                    RowCase{"Europe/Berlin",
                            [](CChimkoDoc& d) { EveryDay(d, 1, 2, 30); },
                            Utc(2024, 10, 27, 1, 10),
                            {"T01 2024/10/28(月) 02:30 | 2024/10/27(日) 26:30"},
                            {Utc(2024, 10, 28, 1, 30)}},
                    RowCase{"Pacific/Apia",
                            [](CChimkoDoc& d) { EveryDay(d, 1, 12, 0); },
                            Utc(2011, 12, 29, 23, 0),
                            {"T01 2011/12/31(土) 00:00 | 2011/12/30(金) 24:00"},
                            {Utc(2011, 12, 30, 10, 0)}}));

}  // namespace
