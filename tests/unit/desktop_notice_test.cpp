// What a bell and a kitchen timer's end tell the desktop: the title or
// "Chimko", the time of the logical day, the bell word and the message.
#include "chimko/actions/desktop_notice.h"

#include <gtest/gtest.h>

#include "support/bell_inputs_fixture.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"

namespace {

using scheduler_test::T;
using testsupport::SetUtf8;

constexpr chimko::BellKind M = chimko::BellKind::Main;
constexpr chimko::BellKind P = chimko::BellKind::Pre;

struct NoticeCase {
    const char* name;
    chimko::BellKind kind;
    time_t now;
    const char* title;    // UTF-8
    const char* message;  // the bell's message (main or pre-bell field), UTF-8
    const char* summary;
    const char* body;
};

class BellDesktopNoticeTest : public testing::TestWithParam<NoticeCase> {};

TEST_P(BellDesktopNoticeTest, SaysTheBell) {
    const NoticeCase& c = GetParam();
    testsupport::BellInputsFixture b;
    // With the day starting at 5, 01:30 on March 11 still belongs to March 10 and reads 24 + 1 =
    // 25:30, while 05:00 itself opens the new day and stays 05:00.
    b.options.dayStartHour = 5;
    chimko::AlarmSetting& s = b.Setting(7);
    SetUtf8(s.title, c.title);
    // The bell under test gets the row's text and its sibling a decoy, so a notice that reads the
    // wrong field fails on the body.
    SetUtf8(c.kind == P ? s.preMessage : s.mainMessage, c.message);
    // The other bell's message never shows.
    SetUtf8(c.kind == P ? s.mainMessage : s.preMessage, "ほかの鐘");
    const chimko::DesktopNotice n = chimko::BellDesktopNotice(b.Bell(7, c.kind), c.now);
    EXPECT_EQ(n.summary, c.summary);
    EXPECT_EQ(n.body, c.body);
}

// An empty title falls back to "Chimko". An empty message also drops the line break before it, so
// the body ends right after the bell word.
const NoticeCase kCases[] = {
    {"MainWithMessage", M, T(2026, 3, 10, 7, 30, 12), "朝会", "資料を印刷", "朝会",
     "07:30 お時間ですょ\n資料を印刷"},
    {"PreWithoutMessage", P, T(2026, 3, 10, 7, 25), "朝会", "", "朝会", "07:25 [予鈴]お時間ですょ"},
    {"NoTitleIsChimko", M, T(2026, 3, 10, 12, 0), "", "", "Chimko", "12:00 お時間ですょ"},
    {"BeforeDayStartIsTheEveningBefore", M, T(2026, 3, 11, 1, 30), "夜勤", "", "夜勤", "25:30 お時間ですょ"},
    {"AtDayStart", M, T(2026, 3, 11, 5, 0), "早朝", "", "早朝", "05:00 お時間ですょ"},
};

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, BellDesktopNoticeTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopNotice, KitchenEnd) {
    testsupport::BellInputsFixture b;
    // No day start is set here: 02:05 turns into 24 + 2 = 26:05 through the fixture's own options.
    const chimko::DesktopNotice n = chimko::KitchenEndDesktopNotice(b.options, T(2026, 3, 11, 2, 5));
    EXPECT_EQ(n.summary, "Chimko");
    EXPECT_EQ(n.body, "26:05 キッチン・タイマーのカウントダウンが終了しました。");
}

TEST(DesktopNotice, OnlyBellsWithAWindowNotify) {
    testsupport::BellInputsFixture b;
    chimko::AlarmSetting& s = b.Setting(3);
    s.mainMessageEnabled = 1;
    s.preMessageEnabled = 0;
    // Both questions go to the same setting, so the answer has to come from the flag of the bell's
    // own kind.
    EXPECT_TRUE(chimko::BellShowsMessage(b.Bell(3, M)));
    EXPECT_FALSE(chimko::BellShowsMessage(b.Bell(3, P)));
}

}  // namespace
