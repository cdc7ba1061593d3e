// The bell text: bell word, setting number, logical date and time, title and
// the framed message, all in Shift-JIS.
#include "chimko/actions/bell_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "support/bell_inputs_fixture.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"

namespace {

using scheduler_test::T;
using testsupport::SetUtf8;
using testsupport::Sjis;

constexpr chimko::BellKind M = chimko::BellKind::Main;
constexpr chimko::BellKind P = chimko::BellKind::Pre;

struct BellCase {
    const char* name;
    int settingNo;
    chimko::BellKind kind;
    time_t now;
    int dayStartHour;
    const char* message;   // the bell's message (main or pre-bell field), UTF-8
    const char* expected;  // UTF-8
};

class BellTextTest : public testing::TestWithParam<BellCase> {};

TEST_P(BellTextTest, FormatsTheBell) {
    const BellCase& c = GetParam();
    testsupport::BellInputsFixture b;
    b.options.dayStartHour = c.dayStartHour;
    chimko::AlarmSetting& s = b.Setting(c.settingNo);
    SetUtf8(s.title, "朝会の準備");
    SetUtf8(c.kind == P ? s.preMessage : s.mainMessage, c.message);
    // The other bell's message must not leak in.
    SetUtf8(c.kind == P ? s.mainMessage : s.preMessage, "別の鈴");
    EXPECT_EQ(chimko::BellText(b.Bell(c.settingNo, c.kind), c.now), Sjis(c.expected));
}

const BellCase kCases[] = {
    {"MainNoMessage", 7, M, T(2026, 3, 10, 7, 30, 12), 5, "",
     "お時間ですょ ・・・ 設定番号:07 2026/03/10(火)  07:30\r\n朝会の準備"},
    {"PreWithMessage", 12, P, T(2026, 3, 10, 7, 25), 5, "資料を印刷",
     "[予鈴]お時間ですょ ・・・ 設定番号:12 2026/03/10(火)  07:25\r\n朝会の準備\r\n・・・ 資料を印刷 ・・・"},
    {"BeforeDayStartShowsPreviousDay", 1, M, T(2026, 3, 11, 0, 10), 5, "",
     "お時間ですょ ・・・ 設定番号:01 2026/03/10(火)  24:10\r\n朝会の準備"},
    {"AcrossMonthEnd", 50, M, T(2026, 3, 1, 1, 30), 5, "",
     "お時間ですょ ・・・ 設定番号:50 2026/02/28(土)  25:30\r\n朝会の準備"},
    {"AtDayStartIsToday", 3, M, T(2026, 3, 11, 5, 0), 5, "",
     "お時間ですょ ・・・ 設定番号:03 2026/03/11(水)  05:00\r\n朝会の準備"},
    {"DayStartZeroNeverMoves", 3, M, T(2026, 3, 11, 0, 5), 0, "",
     "お時間ですょ ・・・ 設定番号:03 2026/03/11(水)  00:05\r\n朝会の準備"},
    // A damaged options file: a day start outside 0..23 counts as 5, as for the
    // clock and the schedule, and the extreme values neither crash nor overflow.
    {"DayStartBelowRange", 3, M, T(2026, 3, 11, 0, 5), INT_MIN, "",
     "お時間ですょ ・・・ 設定番号:03 2026/03/10(火)  24:05\r\n朝会の準備"},
    {"DayStartAboveRange", 3, M, T(2026, 3, 11, 23, 59), INT_MAX, "",
     "お時間ですょ ・・・ 設定番号:03 2026/03/11(水)  23:59\r\n朝会の準備"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BellTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BellCase>& i) { return std::string(i.param.name); });

TEST(BellText, FieldWithoutTerminatorIsCutAtItsEnd) {
    testsupport::BellInputsFixture b;
    chimko::AlarmSetting& s = b.Setting(2);
    std::memset(s.title, 'A', sizeof s.title);
    const std::string text = chimko::BellText(b.Bell(2, M), T(2026, 3, 10, 7, 30));
    EXPECT_EQ(text.substr(text.find("\r\n") + 2), std::string(sizeof s.title - 1, 'A'));
}

}  // namespace
