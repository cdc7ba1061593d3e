// The message step of a bell: its text, its seconds and cascade position, what
// closing the window does to the sound; the cascade positions; the kitchen end
// message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chimko/actions/alarm_message.h"
#include "platform/sound_backend.h"
#include "support/bell_inputs_fixture.h"
#include "support/recording_sound.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"

using namespace chimko;
using scheduler_test::T;
using testsupport::Sjis;
using testsupport::Utf8;

namespace {
constexpr BellKind M = BellKind::Main;
constexpr BellKind P = BellKind::Pre;
}  // namespace

namespace {

// Records what the window was asked to show and closes with a preset answer.
class FakeWindow : public IMessageWindow {
public:
    // Requests are stored as copies, so a test can still read them after the call that made them
    // has returned.
    std::vector<AlarmMessageRequest> shown;
    bool closeWithOk = false;
    // Returns at once with the preset answer. No time passes, so secondsLeft is checked as a
    // requested value and not as a real countdown.
    bool Run(const AlarmMessageRequest& request) override {
        shown.push_back(request);
        return closeWithOk;
    }
};

}  // namespace

TEST(AlarmMessageTest, TextOfABell) {
    struct Case {
        const char* what;
        int settingNo;
        BellKind b;
        const char* message;  // of the rung bell kind
        time_t now;
        int dayStart;
        const char* expected;
    };
    // 2026-03-10 is a Tuesday, 03-09 a Monday (Tokyo time).
    const Case cases[] = {
        {"main bell, no message: three lines", 7, M, "", T(2026, 3, 10, 7, 30), 5,
         "\r\nお時間ですょ ・・・ 設定番号:07 2026/03/10(火)  07:30\r\n朝の会議"},
        {"pre-bell with a message: four lines", 12, P, "資料を持つ", T(2026, 3, 10, 17, 5), 5,
         "\r\n[予鈴]お時間ですょ ・・・ 設定番号:12 2026/03/10(火)  17:05\r\n朝の会議\r\n・・・ 資料を持つ "
         "・・・"},
        {"00:10 before the day start shows the previous day and 24:10", 7, M, "", T(2026, 3, 10, 0, 10), 5,
         "\r\nお時間ですょ ・・・ 設定番号:07 2026/03/09(月)  24:10\r\n朝の会議"},
        {"04:59 still the previous day", 7, M, "", T(2026, 3, 1, 4, 59), 5,
         "\r\nお時間ですょ ・・・ 設定番号:07 2026/02/28(土)  28:59\r\n朝の会議"},
        {"05:00 the day itself", 7, M, "", T(2026, 3, 1, 5, 0), 5,
         "\r\nお時間ですょ ・・・ 設定番号:07 2026/03/01(日)  05:00\r\n朝の会議"},
        {"day start 0 never moves the date", 7, M, "", T(2026, 3, 10, 0, 10), 0,
         "\r\nお時間ですょ ・・・ 設定番号:07 2026/03/10(火)  00:10\r\n朝の会議"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::BellInputsFixture b;
        b.options.dayStartHour = c.dayStart;
        AlarmSetting& s = b.Setting(c.settingNo);
        testsupport::SetUtf8(s.title, "朝の会議");
        testsupport::SetUtf8(c.b == P ? s.preMessage : s.mainMessage, c.message);
        // The other bell kind's message never shows.
        testsupport::SetUtf8(c.b == P ? s.mainMessage : s.preMessage, "別の鈴");
        EXPECT_EQ(Utf8(AlarmMessageText(b.Bell(c.settingNo, c.b), c.now)), c.expected);
    }
}

TEST(AlarmMessageTest, ShowsTheWindowWithTheBellsSecondsAndStopsTheSoundOnlyOnOk) {
    struct Case {
        const char* what;
        BellKind b;
        int enabled;
        int autoClose;
        bool ok;
        ActionOutcome result;
        int windows;      // windows shown
        int secondsLeft;  // of the window shown
        bool stopped;     // the player was stopped
    };
    const Case cases[] = {
        {"main bell, auto-close, OK stops the sound", M, 1, 1, true, ActionOutcome::Ran, 1, 600, true},
        {"pre-bell closed by itself leaves the sound", P, 1, 1, false, ActionOutcome::Ran, 1, 180, false},
        {"no auto-close: the window waits", M, 1, 0, false, ActionOutcome::Ran, 1, 0, false},
        {"no auto-close, pre-bell, OK", P, 1, 0, true, ActionOutcome::Ran, 1, 0, true},
        {"auto-close flag other than 1 counts", M, 1, 2, false, ActionOutcome::Ran, 1, 600, false},
        {"message off", M, 0, 1, true, ActionOutcome::NotEnabled, 0, 0, false},
        {"message field not 1", P, 2, 1, true, ActionOutcome::NotEnabled, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::BellInputsFixture b;
        b.options.mainMessageSeconds = 600;
        b.options.preMessageSeconds = 180;
        AlarmSetting& s = b.Setting(3);
        (c.b == P ? s.preMessageEnabled : s.mainMessageEnabled) = c.enabled;
        (c.b == P ? s.preMessageAutoClose : s.mainMessageAutoClose) = c.autoClose;
        RecordingSoundBackend backend;
        CSoundPlayer player(backend);
        player.Play("/x/bell.wav");
        FakeWindow window;
        window.closeWithOk = c.ok;
        MessageCascade cascade;

        const time_t now = T(2026, 3, 10, 12, 0);
        EXPECT_EQ(ShowAlarmMessage(b.Bell(3, c.b), player, window, cascade, now), c.result);
        ASSERT_EQ(static_cast<int>(window.shown.size()), c.windows);
        EXPECT_EQ(backend.Count("stop wave"), c.stopped ? 1 : 0);
        if (c.windows == 0) {
            EXPECT_EQ(cascade.Next(), 0);  // no position taken
            continue;
        }
        EXPECT_EQ(window.shown[0].secondsLeft, c.secondsLeft);
        EXPECT_EQ(window.shown[0].cascadeIndex, 0);
        EXPECT_EQ(window.shown[0].text, AlarmMessageText(b.Bell(3, c.b), now));
        EXPECT_EQ(cascade.Next(), 1);
    }
}

// Eleven takes go through positions 0 to 8 and then start again, so the tenth and eleventh give 0
// and 1.
TEST(AlarmMessageTest, CascadeWrapsAfterNinePositions) {
    MessageCascade cascade;
    std::vector<int> taken;
    for (int i = 0; i < 11; ++i) taken.push_back(cascade.Take());
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1}));
}

// The nine positions form a 3 by 3 grid with steps of 32 around the centred window. With 1920 by
// 1040 and a window of 420 by 200 the centre is (1500 / 2, 840 / 2) = (750, 420), which is index
// 4. Index 0 lies one step left and up at (718, 388). Halving truncates towards zero, so -121
// becomes -60.
TEST(AlarmMessageTest, CascadePositions) {
    struct Case {
        int right, bottom, w, h, index, x, y;
    };
    const Case cases[] = {
        {1920, 1040, 420, 200, 0, 718, 388},  // up-left of the centre
        {1920, 1040, 420, 200, 1, 750, 388}, {1920, 1040, 420, 200, 2, 782, 388},
        {1920, 1040, 420, 200, 3, 718, 420}, {1920, 1040, 420, 200, 4, 750, 420},  // the centre itself
        {1920, 1040, 420, 200, 5, 782, 420}, {1920, 1040, 420, 200, 6, 718, 452},
        {1920, 1040, 420, 200, 7, 750, 452}, {1920, 1040, 420, 200, 8, 782, 452},  // down-right
        {1023, 767, 420, 200, 4, 301, 283},                                        // odd differences truncate
        {300, 150, 421, 201, 4, -60, -25},  // a window larger than the area: towards zero
        {300, 150, 421, 201, 0, -92, -57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const WindowPosition p = CascadePosition(c.right, c.bottom, c.w, c.h, c.index);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(AlarmMessageTest, KitchenEndMessageAlwaysClosesItselfAndTakesACascadePosition) {
    testsupport::BellInputsFixture b;
    b.options.kitchenMessageSeconds = 45;
    MessageCascade cascade;
    cascade.Take();
    const AlarmMessageRequest r = KitchenEndMessageRequest(b.options, cascade);
    EXPECT_EQ(r.text, Sjis("\r\n\r\nキッチン・タイマーのカウントダウンが終了しました。"));
    EXPECT_EQ(r.secondsLeft, 45);
    EXPECT_EQ(r.cascadeIndex, 1);
    EXPECT_EQ(cascade.Next(), 2);
}
