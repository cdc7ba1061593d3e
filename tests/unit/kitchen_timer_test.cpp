// The kitchen timers: countdown texts and the tick on which a timer ends, the
// start and stop rules, the kitchen step of a bell, the standard timer's end,
// and the start dialog's presets, time parsing and kind names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chimko/actions/kitchen_timer.h"
#include "common/fixed_text.h"
#include "platform/sound_backend.h"
#include "support/bell_inputs_fixture.h"
#include "support/recording_sound.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"

using namespace chimko;

namespace {

using Calls = std::vector<std::string>;

// Stands in for the view that owns the tickers. It logs each call as text in call order, so one
// comparison of calls checks which tickers were started or stopped, how often and in what
// sequence.
class FakeTimerView : public IKitchenTimerView {
public:
    Calls calls;
    bool canStart = true;
    // The call is logged before the answer is given, so a refused start still leaves "start k" in
    // calls. StartRules relies on that to tell a refusal by the view from a start that never
    // reached it.
    bool StartTicker(int k) override {
        calls.push_back("start " + std::to_string(k));
        return canStart;
    }
    void StopTicker(int k) override { calls.push_back("stop " + std::to_string(k)); }
};

// The view has to be declared before t: members are initialised in declaration order, and t is
// built from a reference to it.
struct Timers {
    FakeTimerView view;
    CKitchenTimers t{view};
};

}  // namespace

// Values are tenths of a second. 6017 is 601 seconds and 7 tenths, so 10 minutes 01 second 7.
// Minutes are not folded into hours: 36005 shows as 60 minutes, and seconds are padded to two
// digits while minutes are not.
TEST(KitchenTimerTest, CountdownTexts) {
    struct Case {
        int k, v;
        const char* text;
    };
    const Case cases[] = {
        {0, 600, "[本]  1分00秒0"}, {1, 599, "[予]  0分59秒9"},    {2, 2100, "標準  3分30秒0"},
        {2, 0, "標準  0分00秒0"},   {0, 36005, "[本]  60分00秒5"}, {1, 6017, "[予]  10分01秒7"},
    };
    for (const Case& c : cases) EXPECT_EQ(KitchenCountdownText(c.k, c.v), c.text);
}

// A tick shows the remaining value first and lowers it afterwards. From 12 the ticks show 12, 11
// and so on down to 0, which makes 13 ticks; the one that shows 0 ends the timer and leaves -1.
TEST(KitchenTimerTest, TimerOfVTenthsRunsOutOnItsVPlusFirstTick) {
    Timers x;
    // Starts on another timer's index, so the checks for 2 below hold only if starting timer 2
    // moved the index.
    x.t.kitchenIndex = 0;
    ASSERT_TRUE(x.t.StartFromDialog(2, 12));
    std::vector<std::string> texts;
    KitchenTick tick;
    int ticks = 0;
    // The bound turns a timer that never runs out into a failed tick count instead of an endless
    // loop.
    while (ticks < 100) {
        tick = x.t.TickTimer(2);
        ++ticks;
        texts.push_back(tick.text);
        if (tick.ranOut) break;
        // The other timers are not touched.
        EXPECT_EQ(x.t.kitchenIndex, 2);
    }
    EXPECT_EQ(ticks, 13);
    EXPECT_EQ(texts.front(), "標準  0分01秒2");
    EXPECT_EQ(texts[1], "標準  0分01秒1");
    EXPECT_EQ(texts.back(), "標準  0分00秒0");
    // -1 means stopped and is distinct from 0, which is still a value waiting to be shown by one
    // more tick.
    EXPECT_EQ(x.t.kitchenRemaining[2], -1);
    EXPECT_EQ(x.t.kitchenRunning[2], 0);
    EXPECT_EQ(x.t.kitchenIndex, 2);
    // The ending tick stops the ticker itself, exactly once; the test makes no stop call of its
    // own.
    EXPECT_EQ(x.view.calls, (Calls{"start 2", "stop 2"}));
    // A tick that arrives after the stop changes nothing.
    tick = x.t.TickTimer(2);
    // The late tick must not count on from -1 to -2, nor report the end a second time, which would
    // ring twice.
    EXPECT_FALSE(tick.ranOut);
    EXPECT_TRUE(tick.text.empty());
    EXPECT_EQ(x.t.kitchenRemaining[2], -1);
}

// Timer 1 starts with one tenth: its first tick shows 1, its second shows 0 and ends it. The
// single tick of timer 0 in between takes it from 50 to 49, which shows that the two countdowns
// are independent.
TEST(KitchenTimerTest, EndOfOneTimerSetsItsIndexWhileOthersRun) {
    Timers x;
    x.t.kitchenRemaining[0] = 50;
    x.t.kitchenRemaining[1] = 1;
    ASSERT_EQ(x.t.StartKitchenTimer(0), 1);
    ASSERT_EQ(x.t.StartKitchenTimer(1), 1);
    EXPECT_FALSE(x.t.TickTimer(1).ranOut);
    EXPECT_FALSE(x.t.TickTimer(0).ranOut);
    EXPECT_TRUE(x.t.TickTimer(1).ranOut);
    EXPECT_EQ(x.t.kitchenIndex, 1);
    EXPECT_TRUE(x.t.IsRunning(0));
    EXPECT_EQ(x.t.kitchenRemaining[0], 49);
}

// A start returns 1 only when the index is in range, the timer is not already running, the
// remaining time is above zero and the view provides a ticker. The first three are settled before
// the view is asked, hence the empty call lists.
TEST(KitchenTimerTest, StartRules) {
    struct Case {
        const char* what;
        int k;
        int remaining;
        int running;
        bool canStart;
        int result;
        Calls calls;
    };
    const Case cases[] = {
        {"a positive time starts", 1, 30, 0, true, 1, {"start 1"}},
        {"zero does not start", 1, 0, 0, true, 0, {}},
        {"stopped (-1) does not start", 0, -1, 0, true, 0, {}},
        {"already running", 2, 30, 1, true, 0, {}},
        {"the view cannot create the ticker", 2, 30, 0, false, 0, {"start 2"}},
        {"index out of range", 3, 30, 0, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timers x;
        x.view.canStart = c.canStart;
        // Index 3 lies past the per-timer arrays, so that row may only be passed to
        // StartKitchenTimer and never used as a subscript here.
        if (c.k >= 0 && c.k < kKitchenTimerCount) {
            x.t.kitchenRemaining[c.k] = c.remaining;
            x.t.kitchenRunning[c.k] = c.running;
        }
        EXPECT_EQ(x.t.StartKitchenTimer(c.k), c.result);
        EXPECT_EQ(x.view.calls, c.calls);
        if (c.k >= 0 && c.k < kKitchenTimerCount) {
            // Only a successful start raises the flag. Otherwise it keeps its earlier value: 1 in
            // the already running row, 0 when the view refuses the ticker.
            EXPECT_EQ(x.t.kitchenRunning[c.k], c.result == 1 ? 1 : c.running);
            EXPECT_EQ(x.t.kitchenRemaining[c.k], c.remaining);
        }
    }
}

// Stopping by hand leaves the same state as running out, remaining -1 and running 0, but no tick
// reports ranOut, and that report is what marks a timer's end.
TEST(KitchenTimerTest, StopEndsTheCountdownWithoutABell) {
    Timers x;
    x.t.kitchenRemaining[0] = 100;
    ASSERT_EQ(x.t.StartKitchenTimer(0), 1);
    x.t.TickTimer(0);
    EXPECT_EQ(x.t.StopKitchenTimer(0), 1);
    EXPECT_EQ(x.t.kitchenRemaining[0], -1);
    EXPECT_EQ(x.t.kitchenRunning[0], 0);
    EXPECT_EQ(x.view.calls, (Calls{"start 0", "stop 0"}));
    EXPECT_FALSE(x.t.TickTimer(0).ranOut);
}

// The dialog's choice is remembered unless the chosen timer is already running. Remembering does
// not depend on a successful start: an invalid time is kept as well.
TEST(KitchenTimerTest, MenuCommandRemembersTheChoiceAndSkipsARunningTimer) {
    Timers x;
    EXPECT_EQ(x.t.rememberedKind, kKitchenStandard);
    EXPECT_EQ(x.t.rememberedTenths, 0);

    EXPECT_TRUE(x.t.StartFromDialog(kKitchenPreEvent, 900));
    EXPECT_EQ(x.t.kitchenIndex, 1);
    EXPECT_EQ(x.t.kitchenRemaining[1], 900);
    EXPECT_EQ(x.t.rememberedKind, 1);
    EXPECT_EQ(x.t.rememberedTenths, 900);

    // The same timer again while it runs: nothing changes, nothing is remembered.
    x.t.kitchenIndex = 0;
    // The index was moved to 0 just before, so a rejected start that still selected timer 1 would
    // be noticed.
    EXPECT_FALSE(x.t.StartFromDialog(kKitchenPreEvent, 3000));
    EXPECT_EQ(x.t.kitchenRemaining[1], 900);
    EXPECT_EQ(x.t.rememberedTenths, 900);
    EXPECT_EQ(x.t.kitchenIndex, 0);

    // No valid time: remembered, nothing starts.
    EXPECT_FALSE(x.t.StartFromDialog(kKitchenStandard, -1));
    EXPECT_EQ(x.t.rememberedKind, 2);
    EXPECT_EQ(x.t.rememberedTenths, -1);
    EXPECT_FALSE(x.t.IsRunning(2));
    EXPECT_FALSE(x.t.StartFromDialog(kKitchenMainEvent, 0));
    EXPECT_FALSE(x.t.IsRunning(0));
    // Four dialog starts were tried, and only the first reached the view.
    EXPECT_EQ(x.view.calls, (Calls{"start 1"}));
}

// Covers how a bell's own kitchen fields drive a timer. Ran means that the step was carried out,
// not that a timer is counting: a time of 0 gives Ran with the timer idle.
TEST(KitchenTimerTest, StartFromSetting) {
    using O = ActionOutcome;
    constexpr BellKind M = BellKind::Main;
    constexpr BellKind P = BellKind::Pre;
    struct Case {
        const char* what;
        BellKind b;
        int enabled;
        int slot;
        int time;
        bool slotRunning;
        O result;
        bool running;  // the slot's timer afterwards
    };
    const Case cases[] = {
        {"main bell starts", M, 1, 2, 600, false, O::Ran, true},
        {"pre-bell starts too", P, 1, 0, 600, false, O::Ran, true},
        {"disabled", M, 0, 2, 600, false, O::NotEnabled, false},
        {"enabled field not 1", P, 2, 2, 600, false, O::NotEnabled, false},
        {"slot 3", M, 1, 3, 600, false, O::Failed, false},
        {"slot -1", P, 1, -1, 600, false, O::Failed, false},
        {"that timer runs: unchanged", M, 1, 1, 600, true, O::Failed, true},
        {"a time of 0 runs the step but starts nothing", M, 1, 2, 0, false, O::Ran, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::BellInputsFixture b;
        AlarmSetting& s = b.Setting(6);
        (c.b == P ? s.preKitchenEnabled : s.mainKitchenEnabled) = c.enabled;
        (c.b == P ? s.preKitchenSlot : s.mainKitchenSlot) = c.slot;
        (c.b == P ? s.preKitchenTime : s.mainKitchenTime) = c.time;
        Timers x;
        // 77 differs from the 600 in the setting, so a step that overwrote the running countdown
        // would show.
        if (c.slotRunning) {
            x.t.kitchenRemaining[c.slot] = 77;
            ASSERT_EQ(x.t.StartKitchenTimer(c.slot), 1);
        }
        // Slot 2 gives index 1 and any other slot gives 2, so a valid slot always starts from a
        // different index.
        x.t.kitchenIndex = 2 - (c.slot == 2);  // differs from the slot when it is valid
        const int indexBefore = x.t.kitchenIndex;

        EXPECT_EQ(StartKitchenFromSetting(b.Bell(6, c.b), x.t), c.result);
        // An invalid slot cannot be used as a subscript in the checks below; all that can be
        // checked is that the index stayed put.
        if (c.slot < 0 || c.slot > 2) {
            EXPECT_EQ(x.t.kitchenIndex, indexBefore);
            continue;
        }
        EXPECT_EQ(x.t.IsRunning(c.slot), c.running);
        if (c.slotRunning) {
            EXPECT_EQ(x.t.kitchenRemaining[c.slot], 77);
            EXPECT_EQ(x.t.kitchenIndex, indexBefore);
        } else if (c.result == O::Ran) {
            // This holds for the time of 0 as well: the slot is selected and 0 is stored although
            // no ticker starts.
            EXPECT_EQ(x.t.kitchenIndex, c.slot);
            EXPECT_EQ(x.t.kitchenRemaining[c.slot], c.time);
        } else {
            // Only the rows that are not enabled get here. Their timer keeps the stopped value, so
            // the setting's time was not even stored.
            EXPECT_EQ(x.t.kitchenRemaining[c.slot], -1);
        }
    }
}

// --- the standard timer's end -----------------------------------------------

namespace {

// Replaces the modal message: it keeps each request for inspection and returns at once. ok plays
// the user's part, true for the OK button and false for a window that closed by itself.
class FakeWindow : public IMessageWindow {
public:
    std::vector<AlarmMessageRequest> shown;
    bool ok = false;
    bool Run(const AlarmMessageRequest& r) override {
        shown.push_back(r);
        return ok;
    }
};

}  // namespace

TEST(KitchenTimerTest, StandardTimerEndPlaysTheKitchenSoundAndShowsItsMessage) {
    struct Case {
        const char* sound;
        bool ok;
        Calls calls;
    };
    const Case cases[] = {
        // Played without a look at whether the file exists; OK stops it.
        {"/nonexistent-chimko/KtmBell.wav", true, {"wave /nonexistent-chimko/KtmBell.wav", "stop wave"}},
        // Closed by itself: the sound plays out.
        {"/nonexistent-chimko/KtmBell.wav", false, {"wave /nonexistent-chimko/KtmBell.wav"}},
        // No kitchen sound: the message still opens, in silence.
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound + std::string(c.ok ? " OK" : " closed"));
        testsupport::BellInputsFixture b;
        common::SetFieldText(b.options.kitchenSound, c.sound);
        b.options.kitchenMessageSeconds = 30;
        RecordingSoundBackend backend;
        CSoundPlayer player(backend);
        FakeWindow window;
        window.ok = c.ok;
        MessageCascade cascade;
        // Eight places are used up first, so the message gets index 8, the last one, and the
        // cascade wraps to 0 after it.
        for (int i = 0; i < 8; ++i) cascade.Take();

        // The result is simply how the window was closed. It also decides whether the sound is cut
        // off, as the expected calls show.
        EXPECT_EQ(RingStandardKitchenEnd(b.options, b.folders, player, window, cascade), c.ok);
        EXPECT_EQ(backend.calls, c.calls);
        // An assertion, because the checks below read shown[0] and must not run on an empty list.
        ASSERT_EQ(window.shown.size(), 1u);
        EXPECT_EQ(window.shown[0].text,
                  testsupport::Sjis("\r\n\r\nキッチン・タイマーのカウントダウンが終了しました。"));
        EXPECT_EQ(window.shown[0].secondsLeft, 30);
        EXPECT_EQ(window.shown[0].cascadeIndex, 8);
        EXPECT_EQ(cascade.Next(), 0);
    }
}

// The program folder is set to a different path from the data folder, so a file name resolved
// against the wrong one would give another wave path.
TEST(KitchenTimerTest, RelativeKitchenSoundLiesInTheDataFolder) {
    testsupport::BellInputsFixture b;
    b.folders.programFolder = "/nonexistent-chimko-program/";
    common::SetFieldText(b.options.kitchenSound, "KtmBell.wav");
    RecordingSoundBackend backend;
    CSoundPlayer player(backend);
    FakeWindow window;
    MessageCascade cascade;
    EXPECT_FALSE(RingStandardKitchenEnd(b.options, b.folders, player, window, cascade));
    EXPECT_EQ(backend.calls, (Calls{"wave " + (b.dir / "KtmBell.wav")}));
}

// --- the start dialog's logic -------------------------------------------------

TEST(KitchenTimerTest, PresetItemsLineUpTheDots) {
    struct Case {
        const char* list;
        std::vector<std::string> items;
    };
    // Items are split at slashes, trimmed of spaces and tabs, and dropped when empty. An item with
    // a single character before its dot gets two leading spaces and the others get one, so "1.00"
    // and "10.00" both have the dot in fourth place.
    const Case cases[] = {
        {"1.00 / 2.00 / 3.00 / 5.00 / 10.00 / 15.00 / 30.00",
         {"  1.00", "  2.00", "  3.00", "  5.00", " 10.00", " 15.00", " 30.00"}},
        {"1.00 / 3.00 / 5.00 / 10.00 / 15.00 ", {"  1.00", "  3.00", "  5.00", " 10.00", " 15.00"}},
        {"/ /  7.5/\t120.00\t//", {"  7.5", " 120.00"}},
        {"", {}},
        {" / ", {}},
        {"5", {" 5"}},
        {".30", {" .30"}},
    };
    for (const Case& c : cases) EXPECT_EQ(KitchenPresetItems(c.list), c.items) << c.list;
}

TEST(KitchenTimerTest, ParseTypedTimes) {
    struct Case {
        const char* text;
        int tenths;
    };
    // The text before the first dot is minutes and up to two characters after it are seconds:
    // "7.5" is 425 seconds, so 4250, not seven and a half minutes. Without a dot the result is -1.
    // Unreadable parts count as 0, and a minus sign yields negative tenths, so -1 is not the only
    // negative result. At the upper end 3579139.24 is 214748364 seconds, and its tenths still fit
    // a 32-bit int; one second more would not.
    const Case cases[] = {
        {"3.30", 2100},
        {"0.90", 900},  // seconds are not limited to 59
        {"5", -1},
        {"5.", 3000},
        {"", -1},
        {"  1.00", 600},  // a preset as listed
        {" 10.00", 6000},
        {"7.5", 4250},
        {".30", 300},
        {"1.234", 830},  // at most two characters of seconds
        {"1.0x", 600},
        {"x.30", 300},
        {"1.2.3", 620},
        {"-1.00", -600},
        {"3579139.24", 2147483640},  // the largest time that fits
        {"3579139.59", -1},          // one step beyond
        {"3579140.00", -1},
        {"99999999999999999999.00", -1},
        {"-3579140.00", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKitchenTime(c.text), c.tenths) << c.text;
}

TEST(KitchenTimerTest, TimeTextOfTheRememberedTime) {
    struct Case {
        int tenths;
        const char* text;
    };
    // Tenths are dropped (6005 gives 10.00) and seconds are normalised, so 900, which can be typed
    // as 0.90, comes back as 1.30. The text is empty from 864000 tenths, a full 24 hours, and for
    // zero or negative times.
    const Case cases[] = {{600, " 1.00"},       {2100, " 3.30"}, {900, " 1.30"}, {6005, " 10.00"},
                          {863999, " 1439.59"}, {864000, ""},    {0, ""},        {-1, ""}};
    for (const Case& c : cases) EXPECT_EQ(KitchenTimeText(c.tenths), c.text) << c.tenths;
}

// The list order is not the kind numbering: the standard timer is listed first but is kind 2.
// Lookup needs an exact match, so a trailing space, an empty name or an unknown number falls back
// to the standard timer.
TEST(KitchenTimerTest, KindNames) {
    EXPECT_EQ(KitchenKindNames(),
              (std::vector<std::string>{"台所標準タイマー", "本鈴イベントタイマー", "予鈴イベントタイマー"}));
    EXPECT_EQ(KitchenKindFromName("本鈴イベントタイマー"), 0);
    EXPECT_EQ(KitchenKindFromName("予鈴イベントタイマー"), 1);
    EXPECT_EQ(KitchenKindFromName("台所標準タイマー"), 2);
    EXPECT_EQ(KitchenKindFromName("本鈴イベントタイマー "), 2);
    EXPECT_EQ(KitchenKindFromName(""), 2);
    EXPECT_EQ(KitchenKindName(0), "本鈴イベントタイマー");
    EXPECT_EQ(KitchenKindName(1), "予鈴イベントタイマー");
    EXPECT_EQ(KitchenKindName(2), "台所標準タイマー");
    EXPECT_EQ(KitchenKindName(7), "台所標準タイマー");
}
