// The per-tick due check: each bell is handed over exactly once, same-minute
// bells one per tick in table order, then one rebuild.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chimko/scheduler/due_check.h"
#include "chimko/scheduler/list_texts.h"
#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "support/due_tick.h"
#include "support/fake_prompt.h"
#include "support/scheduler_test_doc.h"

using chimko::AlarmSetting;
using chimko::BellKind;
using chimko::CChimkoDoc;
using chimko::CDueQueue;
using chimko::DueBell;
using chimko::DueState;

namespace {

using scheduler_test::EveryDay;
using scheduler_test::Rang;
using scheduler_test::T;
using scheduler_test::TestDoc;

constexpr BellKind M = BellKind::Main;
constexpr BellKind P = BellKind::Pre;

// The main window's side: the firing sequence takes the slot and frees it at
// once; the lists are counted each time they are refilled from a new table.
class Recorder {
public:
    explicit Recorder(CDueQueue& queue) : queue_(queue) {}
    std::vector<Rang> fired;
    std::vector<std::vector<std::string>> passedOverLists;
    int fills = 0;
    time_t currentTick = 0;
    bool takeSlot = true;
    std::function<void()> duringFiring;  // e.g. ticks of a nested loop

    void Ring(const DueBell& bell) {
        if (!takeSlot) return;
        if (queue_.Slot() != bell) {
            ADD_FAILURE() << "the bell handed over is not the one in the slot";
            return;
        }
        fired.push_back({bell.settingNo, bell.kind, currentTick});
        queue_.ReleaseSlot();
        if (duringFiring) duringFiring();
    }
    void Settled(const chimko::DueSettled& settled) {
        if (!settled.passedOver.empty())
            passedOverLists.push_back(chimko::PassedOverLines(settled.passedOver));
        if (settled.rebuilt) ++fills;
    }

private:
    CDueQueue& queue_;
};

// The view's RefreshSchedule: a new table, and the lists refilled.
void Refresh(CChimkoDoc& doc, CDueQueue& queue, Recorder& host, time_t now) {
    chimko::RefreshSchedule(doc, queue, now);
    ++host.fills;
}

struct Tick {
    CChimkoDoc& doc;
    CDueQueue& queue;
    Recorder& host;
    DueState operator()(time_t t, long* left = nullptr) {
        host.currentTick = t;
        const scheduler_test::DueTickOutcome o =
            scheduler_test::RunDueTick(doc, queue, t, [this](const DueBell& bell) { host.Ring(bell); });
        host.Settled(o.settled);
        if (left) *left = o.check.secondsLeft;
        return o.check.state;
    }
};

// The next due bell's fields, for short checks.
int NextNo(const CDueQueue& q) { return q.Next() ? q.Next()->bell.settingNo : 0; }
time_t NextDue(const CDueQueue& q) { return q.Next() ? q.Next()->due : 0; }
// The kind of the next bell while it waits to be handed over.
std::optional<BellKind> NextKind(const CDueQueue& q) {
    return q.Next() && !q.Next()->handedOver ? std::optional<BellKind>(q.Next()->bell.kind) : std::nullopt;
}

TEST(CheckDue, NothingScheduledClaimsNothing) {
    TestDoc t;
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    EXPECT_EQ(queue.Table().count, 0);
    EXPECT_EQ(NextNo(queue), 0);
    EXPECT_EQ(NextKind(queue), std::nullopt);
    Tick tick{t.doc, queue, host};
    EXPECT_EQ(tick(T(2026, 3, 10, 9, 0)), DueState::NothingScheduled);
    EXPECT_EQ(tick(T(2030, 1, 1, 0, 0)), DueState::NothingScheduled);
    EXPECT_TRUE(host.fired.empty());
    EXPECT_EQ(queue.Slot(), std::nullopt);
}

TEST(CheckDue, CountsDownWithoutTouchingTheTable) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    ASSERT_EQ(host.fills, 1);
    Tick tick{t.doc, queue, host};
    long left = 0;
    EXPECT_EQ(tick(T(2026, 3, 10, 9, 58, 30), &left), DueState::NotDue);
    EXPECT_EQ(left, 90);
    EXPECT_EQ(tick(T(2026, 3, 10, 9, 59, 59), &left), DueState::NotDue);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(host.fills, 1);
    EXPECT_TRUE(host.fired.empty());
}

TEST(CheckDue, ThreeBellsOfOneMinuteRingOnePerTickThenOneRebuild) {
    TestDoc t;
    EveryDay(t.doc, 3, 10, 0);
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 4, 10, 1);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);

    // Ticks every 500 ms: 10:00:00.2, 10:00:00.7, 10:00:01.2 read as seconds.
    EXPECT_EQ(tick(due), DueState::Due);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, due}}));
    EXPECT_EQ(host.fills, 1);
    EXPECT_EQ(tick(due), DueState::Due);
    EXPECT_EQ(tick(due + 1), DueState::Due);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, due}, {2, M, due}, {3, M, due + 1}}));
    EXPECT_EQ(host.fills, 2);  // rebuilt within the tick of the last one

    // The rebuild puts the bells of this minute on tomorrow; 10:01 is next.
    EXPECT_EQ(NextNo(queue), 4);
    EXPECT_EQ(NextDue(queue), T(2026, 3, 10, 10, 1));
    long left = 0;
    EXPECT_EQ(tick(due + 1, &left), DueState::NotDue);
    EXPECT_EQ(left, 59);
    EXPECT_EQ(host.fired.size(), 3u);
}

TEST(CheckDue, PreBellAndAnotherMainBellOfTheSameMinuteBothRing) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    auto& s2 = EveryDay(t.doc, 2, 10, 5);
    s2.preEnabled = 1;
    s2.preMinutes = 5;
    common::SetFieldText(s2.title, "a");  // "a" < "s1": the pre-bell sorts first
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);
    tick(due);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{2, P, due}, {1, M, due}}));
    EXPECT_EQ(NextNo(queue), 2);
    EXPECT_EQ(NextKind(queue), M);
    EXPECT_EQ(NextDue(queue), T(2026, 3, 10, 10, 5));
}

TEST(CheckDue, AfterSleepOnlyTheEarliestMinuteRingsLateOnce) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 11, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t wake = T(2026, 3, 10, 12, 30, 7);
    EXPECT_EQ(tick(wake), DueState::Due);
    EXPECT_EQ(tick(wake), DueState::Due);
    EXPECT_EQ(tick(wake + 1), DueState::NotDue);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, wake}, {2, M, wake}}));
    EXPECT_EQ(NextDue(queue), T(2026, 3, 11, 10, 0));
}

TEST(CheckDue, ClockSetBackOnlyLengthensTheCountdown) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    long left = 0;
    EXPECT_EQ(tick(T(2026, 3, 9, 9, 0), &left), DueState::NotDue);
    EXPECT_EQ(left, 25 * 3600);
    EXPECT_EQ(host.fills, 1);
    EXPECT_EQ(tick(T(2026, 3, 10, 10, 0)), DueState::Due);
    EXPECT_EQ(host.fired.size(), 1u);
}

TEST(CheckDue, ClockSetBackAfterABellNeverRingsItTwice) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 10, 30);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);  // 1 rings; 2 waits for the next tick
    // The clock goes back ten minutes, and the user's OK rebuilds the table
    // before 2 was handed over: 2 still rings when 10:00 comes again, 1 does
    // not ring again.
    Refresh(t.doc, queue, host, due - 600);
    for (time_t s = due - 600; s <= due + 60; ++s) tick(s);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, due}, {2, M, due}}));
    // Another rebuild in the repeated minutes changes nothing; 10:30 rings once.
    Refresh(t.doc, queue, host, due - 300);
    EXPECT_EQ(NextNo(queue), 3);
    for (time_t s = due + 61; s <= T(2026, 3, 10, 10, 31); ++s) tick(s);
    ASSERT_EQ(host.fired.size(), 3u);
    EXPECT_EQ(host.fired[2], (Rang{3, M, T(2026, 3, 10, 10, 30)}));
}

TEST(CheckDue, OccupiedSlotKeepsTheBellPendingUntilItIsFree) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);

    queue.Slot() = DueBell{9, M};  // a sequence still holds the slot
    tick(due);
    tick(due + 1);
    EXPECT_TRUE(host.fired.empty());
    EXPECT_EQ(NextNo(queue), 1);
    EXPECT_EQ(NextKind(queue), M);
    EXPECT_EQ(host.fills, 1);

    queue.ReleaseSlot();
    tick(due + 2);
    tick(due + 2);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, due + 2}, {2, M, due + 2}}));
    EXPECT_EQ(host.fills, 2);
}

TEST(CheckDue, SequenceThatKeepsTheSlotBlocksFurtherClaims) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    host.takeSlot = false;
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);
    EXPECT_EQ(queue.Slot(), (DueBell{1, M}));
    // Setting 2 became next but cannot be claimed while the slot is held.
    tick(due);
    tick(due + 1);
    EXPECT_EQ(queue.Slot(), (DueBell{1, M}));
    EXPECT_EQ(NextNo(queue), 2);
    EXPECT_EQ(NextKind(queue), M);
}

// A message window runs a nested loop in which ticks go on: a later bell rings
// while the earlier one's window is open, and nothing rings twice.
TEST(CheckDue, TicksInsideTheFiringSequenceHandEachBellOverOnce) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 10, 1);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    int depth = 0;
    host.duringFiring = [&] {
        if (depth > 0) return;  // only the first bell's window stays open
        ++depth;
        for (time_t inner = due; inner <= due + 90; ++inner) tick(inner);
        --depth;
        host.currentTick = due;
    };
    tick(due);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, due}, {2, M, due + 1}, {3, M, due + 60}}));
    EXPECT_EQ(NextDue(queue), T(2026, 3, 11, 10, 0));
    EXPECT_TRUE(NextKind(queue).has_value());
    // The outer tick resumes after the window closes: nothing more rings.
    tick(due + 91);
    EXPECT_EQ(host.fired.size(), 3u);
}

// A rebuild on a user action between the bells of one minute (the settings
// dialog's OK, a paste) must not drop the bells still waiting their tick.
TEST(RefreshSchedule, KeepsDueBellsThatWereNotHandedOver) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 10, 0);
    EveryDay(t.doc, 4, 10, 30);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);  // 1 rings, 2 is next, 3 pending
    Refresh(t.doc, queue, host, due);
    EXPECT_EQ(host.fills, 2);
    EXPECT_EQ(queue.Table().count, 4);  // the table itself is new
    tick(due);
    tick(due + 1);
    tick(due + 2);
    EXPECT_EQ(host.fired, (std::vector<Rang>{{1, M, due}, {2, M, due}, {3, M, due + 1}}));
    EXPECT_EQ(NextNo(queue), 4);
    EXPECT_EQ(NextDue(queue), T(2026, 3, 10, 10, 30));
}

TEST(RefreshSchedule, BeforeTheDueTimeRecomputesEverything) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    t.doc.settings[0].hour = 11;  // changed in the dialog at 09:59:59
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 59, 59));
    EXPECT_EQ(NextDue(queue), T(2026, 3, 10, 11, 0));
    Tick tick{t.doc, queue, host};
    EXPECT_EQ(tick(T(2026, 3, 10, 10, 0)), DueState::NotDue);
    EXPECT_TRUE(host.fired.empty());
}

TEST(DueQueue, HandOverProtocolAndSameMinuteOrder) {
    CDueQueue queue;
    const time_t due = T(2026, 3, 10, 10, 0);
    queue.PutBack(due, {DueBell{5, P}, DueBell{7, M}, DueBell{8, P}});

    EXPECT_EQ(queue.HandOver(), (DueBell{5, P}));
    EXPECT_EQ(queue.Slot(), (DueBell{5, P}));
    EXPECT_EQ(NextKind(queue), std::nullopt);
    EXPECT_EQ(queue.LastHandOverDue(), due);
    EXPECT_EQ(queue.HandOver(), std::nullopt);  // already handed over

    EXPECT_TRUE(queue.MoveUpSameMinute());
    EXPECT_EQ(NextNo(queue), 7);
    EXPECT_EQ(NextKind(queue), M);
    EXPECT_EQ(NextDue(queue), due);
    EXPECT_EQ(queue.HandOver(), std::nullopt);  // slot still held
    queue.ReleaseSlot();
    EXPECT_EQ(queue.HandOver(), (DueBell{7, M}));

    EXPECT_TRUE(queue.MoveUpSameMinute());
    EXPECT_EQ(NextNo(queue), 8);
    EXPECT_EQ(NextKind(queue), P);
    EXPECT_FALSE(queue.MoveUpSameMinute());
    EXPECT_EQ(queue.NotHandedOver(), (std::vector<DueBell>{{8, P}}));
}

TEST(PickNextDue, FirstRowAndItsMinuteCompanions) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    auto& s2 = EveryDay(t.doc, 2, 10, 5);
    s2.preEnabled = 1;
    s2.preMinutes = 5;
    EveryDay(t.doc, 3, 10, 0);
    EveryDay(t.doc, 4, 10, 1);
    CDueQueue queue;
    chimko::BuildSchedule(t.doc, queue.Table(), T(2026, 3, 10, 9, 0));
    chimko::SortSchedule(queue.Table());
    queue.PutBack(T(2026, 3, 9, 8, 0), {DueBell{33, P}, DueBell{34, M}});  // left from an earlier pick
    queue.Pick();
    EXPECT_EQ(NextDue(queue), T(2026, 3, 10, 10, 0));
    EXPECT_EQ(NextNo(queue), 1);
    EXPECT_EQ(NextKind(queue), M);
    // "s1" < "s2" < "s3": the pre-bell of 2 sits between 1 and 3.
    EXPECT_EQ(queue.SameMinute(), (std::vector<DueBell>{{2, P}, {3, M}}));
}

// Three days of ticks every second over settings of all kinds: every bell the
// settings define rings exactly once, at its minute, and nothing else rings.
TEST(CheckDue, DaysOfTicksRingEveryBellOnceAtItsMinute) {
    TestDoc t;
    auto& a = EveryDay(t.doc, 1, 6, 30);
    a.preEnabled = 1;
    a.preMinutes = 10;
    auto& b = EveryDay(t.doc, 2, 26, 15);  // 02:15, the early hours of the logical day
    b.repeatEnabled = 1;
    b.repeatInterval = 45;
    b.repeatCount = 3;                    // 02:15, 03:00, 03:45
    auto& c = EveryDay(t.doc, 3, 6, 30);  // same minute as 1
    c.mode = 2;
    c.weekday = 4;  // Wednesdays only
    auto& d = EveryDay(t.doc, 4, 23, 59);
    d.mode = 3;
    d.dateYear = 2026, d.dateMonth = 3, d.dateDay = 11, d.cycleDays = 0;  // once
    auto& e = EveryDay(t.doc, 5, 12, 0);
    e.preEnabled = 1;
    e.preMinutes = 720;  // pre-bell at midnight

    CDueQueue queue;
    Recorder host(queue);
    const time_t start = T(2026, 3, 10, 5, 0);
    const time_t end = T(2026, 3, 13, 5, 0);
    Refresh(t.doc, queue, host, start);
    Tick tick{t.doc, queue, host};
    for (time_t now = start; now < end; ++now) tick(now);

    std::multiset<std::tuple<int, BellKind, time_t>> got;
    for (const Rang& f : host.fired) got.insert({f.settingNo, f.kind, f.at});
    std::multiset<std::tuple<int, BellKind, time_t>> want;
    for (int day = 10; day <= 12; ++day) {
        want.insert({1, P, T(2026, 3, day, 6, 20)});
        want.insert({1, M, T(2026, 3, day, 6, 30)});
        for (int run = 0; run < 3; ++run) want.insert({2, M, T(2026, 3, day + 1, 2, 15) + run * 45 * 60});
        want.insert({5, P, T(2026, 3, day + 1, 0, 0)});
        want.insert({5, M, T(2026, 3, day, 12, 0)});
    }
    want.insert({3, M, T(2026, 3, 11, 6, 30) + 1});  // one tick after setting 1
    want.insert({4, M, T(2026, 3, 11, 23, 59)});
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.doc.settings[3].enabled, 0);  // the one-time date is over
}

}  // namespace

TEST(CheckDue, BellsAWakeJumpedOverAreListedOnceAndDoNotRing) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 10, 20);
    auto& pre = EveryDay(t.doc, 4, 11, 0);
    pre.preEnabled = 1;
    pre.preMinutes = 15;
    EveryDay(t.doc, 5, 13, 0);
    CDueQueue queue;
    Recorder host(queue);
    Refresh(t.doc, queue, host, T(2026, 3, 10, 9, 0));
    Tick tick{t.doc, queue, host};
    // On time: nothing to list.
    tick(T(2026, 3, 10, 10, 0));
    tick(T(2026, 3, 10, 10, 0));
    EXPECT_TRUE(host.passedOverLists.empty());
    // Asleep from 10:05 to 12:10: 10:20 rings late; 10:45 and 11:00 are listed.
    const time_t wake = T(2026, 3, 10, 12, 10, 3);
    tick(wake);
    for (int i = 0; i < 4; ++i) tick(wake + i);
    EXPECT_EQ(host.fired.back(), (Rang{3, M, wake}));
    EXPECT_EQ(host.fired.size(), 3u);
    ASSERT_EQ(host.passedOverLists.size(), 1u);
    EXPECT_EQ(host.passedOverLists[0],
              (std::vector<std::string>{"2026/03/10(火) 10:45  予鈴  s4", "2026/03/10(火) 11:00  本鈴  s4"}));
    EXPECT_EQ(NextDue(queue), T(2026, 3, 10, 13, 0));
}
