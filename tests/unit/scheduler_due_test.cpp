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
#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "support/fake_prompt.h"
#include "support/scheduler_test_doc.h"

using chimko::AlarmSetting;
using chimko::CChimkoDoc;
using chimko::CheckDue;
using chimko::DueState;
using chimko::FiringSlot;

namespace {

using scheduler_test::T;
using scheduler_test::TestDoc;

AlarmSetting& EveryDay(CChimkoDoc& doc, int no, int hour, int minute) {
    AlarmSetting& s = doc.settings[no - 1];
    s.enabled = 1;
    s.mode = 1;
    s.hour = hour;
    s.minute = minute;
    common::SetFieldText(s.title, "s" + std::to_string(no));
    return s;
}

struct Fired {
    int settingNo;
    int isPreBell;
    time_t tick;
    bool operator==(const Fired& o) const {
        return std::tie(settingNo, isPreBell, tick) == std::tie(o.settingNo, o.isPreBell, o.tick);
    }
};

std::ostream& operator<<(std::ostream& os, const Fired& f) {
    return os << "{" << f.settingNo << "," << f.isPreBell << "," << f.tick << "}";
}

// The view's side: the firing sequence takes the slot and frees it at once.
class RecordingHost : public chimko::IScheduleHost {
public:
    explicit RecordingHost(FiringSlot& slot) : slot_(slot) {}
    std::vector<Fired> fired;
    int fills = 0;
    time_t currentTick = 0;
    bool takeSlot = true;
    std::function<void()> duringFiring;  // e.g. ticks of a nested loop

    void FireBell() override {
        if (!takeSlot) return;
        fired.push_back({slot_.firingSettingNo, slot_.firingIsPreBell, currentTick});
        slot_.firingIsPreBell = -1;
        if (duringFiring) duringFiring();
    }
    void FillLists() override { ++fills; }

private:
    FiringSlot& slot_;
};

struct Tick {
    CChimkoDoc& doc;
    FiringSlot& slot;
    RecordingHost& host;
    DueState operator()(time_t t, long* left = nullptr) {
        host.currentTick = t;
        return CheckDue(doc, slot, t, host, left);
    }
};

TEST(CheckDue, NothingScheduledClaimsNothing) {
    TestDoc t;
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    EXPECT_EQ(t.doc.scheduleCount, 0);
    EXPECT_EQ(t.doc.nextSettingNo, 0);
    EXPECT_EQ(t.doc.nextIsPreBell, -1);
    Tick tick{t.doc, slot, host};
    EXPECT_EQ(tick(T(2026, 3, 10, 9, 0)), DueState::NothingScheduled);
    EXPECT_EQ(tick(T(2030, 1, 1, 0, 0)), DueState::NothingScheduled);
    EXPECT_TRUE(host.fired.empty());
    EXPECT_EQ(slot.firingIsPreBell, -1);
}

TEST(CheckDue, CountsDownWithoutTouchingTheTable) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    ASSERT_EQ(host.fills, 1);
    Tick tick{t.doc, slot, host};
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
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
    const time_t due = T(2026, 3, 10, 10, 0);

    // Ticks every 500 ms: 10:00:00.2, 10:00:00.7, 10:00:01.2 read as seconds.
    EXPECT_EQ(tick(due), DueState::Due);
    EXPECT_EQ(host.fired, (std::vector<Fired>{{1, 0, due}}));
    EXPECT_EQ(host.fills, 1);
    EXPECT_EQ(tick(due), DueState::Due);
    EXPECT_EQ(tick(due + 1), DueState::Due);
    EXPECT_EQ(host.fired, (std::vector<Fired>{{1, 0, due}, {2, 0, due}, {3, 0, due + 1}}));
    EXPECT_EQ(host.fills, 2);  // rebuilt within the tick of the last one

    // The rebuild puts the bells of this minute on tomorrow; 10:01 is next.
    EXPECT_EQ(t.doc.nextSettingNo, 4);
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 10, 10, 1));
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
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);
    tick(due);
    EXPECT_EQ(host.fired, (std::vector<Fired>{{2, 1, due}, {1, 0, due}}));
    EXPECT_EQ(t.doc.nextSettingNo, 2);
    EXPECT_EQ(t.doc.nextIsPreBell, 0);
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 10, 10, 5));
}

TEST(CheckDue, AfterSleepOnlyTheEarliestMinuteRingsLateOnce) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 11, 0);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
    const time_t wake = T(2026, 3, 10, 12, 30, 7);
    EXPECT_EQ(tick(wake), DueState::Due);
    EXPECT_EQ(tick(wake), DueState::Due);
    EXPECT_EQ(tick(wake + 1), DueState::NotDue);
    EXPECT_EQ(host.fired, (std::vector<Fired>{{1, 0, wake}, {2, 0, wake}}));
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 11, 10, 0));
}

TEST(CheckDue, ClockSetBackOnlyLengthensTheCountdown) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
    long left = 0;
    EXPECT_EQ(tick(T(2026, 3, 9, 9, 0), &left), DueState::NotDue);
    EXPECT_EQ(left, 25 * 3600);
    EXPECT_EQ(host.fills, 1);
    EXPECT_EQ(tick(T(2026, 3, 10, 10, 0)), DueState::Due);
    EXPECT_EQ(host.fired.size(), 1u);
}

TEST(CheckDue, OccupiedSlotKeepsTheBellPendingUntilItIsFree) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
    const time_t due = T(2026, 3, 10, 10, 0);

    slot.firingSettingNo = 9;  // a sequence still holds the slot
    slot.firingIsPreBell = 0;
    tick(due);
    tick(due + 1);
    EXPECT_TRUE(host.fired.empty());
    EXPECT_EQ(t.doc.nextSettingNo, 1);
    EXPECT_EQ(t.doc.nextIsPreBell, 0);
    EXPECT_EQ(host.fills, 1);

    slot.firingIsPreBell = -1;
    tick(due + 2);
    tick(due + 2);
    EXPECT_EQ(host.fired, (std::vector<Fired>{{1, 0, due + 2}, {2, 0, due + 2}}));
    EXPECT_EQ(host.fills, 2);
}

TEST(CheckDue, SequenceThatKeepsTheSlotBlocksFurtherClaims) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    host.takeSlot = false;
    Tick tick{t.doc, slot, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);
    EXPECT_EQ(slot.firingSettingNo, 1);
    EXPECT_EQ(slot.firingIsPreBell, 0);
    // Setting 2 became next but cannot be claimed while the slot is held.
    tick(due);
    tick(due + 1);
    EXPECT_EQ(slot.firingSettingNo, 1);
    EXPECT_EQ(t.doc.nextSettingNo, 2);
    EXPECT_EQ(t.doc.nextIsPreBell, 0);
}

// A message window runs a nested loop in which ticks go on: a later bell rings
// while the earlier one's window is open, and nothing rings twice.
TEST(CheckDue, TicksInsideTheFiringSequenceHandEachBellOverOnce) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    EveryDay(t.doc, 2, 10, 0);
    EveryDay(t.doc, 3, 10, 1);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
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
    EXPECT_EQ(host.fired, (std::vector<Fired>{{1, 0, due}, {2, 0, due + 1}, {3, 0, due + 60}}));
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 11, 10, 0));
    EXPECT_NE(t.doc.nextIsPreBell, -1);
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
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    Tick tick{t.doc, slot, host};
    const time_t due = T(2026, 3, 10, 10, 0);
    tick(due);  // 1 rings, 2 is next, 3 pending
    chimko::RefreshSchedule(t.doc, due, host);
    EXPECT_EQ(host.fills, 2);
    EXPECT_EQ(t.doc.scheduleCount, 4);  // the table itself is new
    tick(due);
    tick(due + 1);
    tick(due + 2);
    EXPECT_EQ(host.fired, (std::vector<Fired>{{1, 0, due}, {2, 0, due}, {3, 0, due + 1}}));
    EXPECT_EQ(t.doc.nextSettingNo, 4);
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 10, 10, 30));
}

TEST(RefreshSchedule, BeforeTheDueTimeRecomputesEverything) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    FiringSlot slot;
    RecordingHost host(slot);
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 0), host);
    t.doc.settings[0].hour = 11;  // changed in the dialog at 09:59:59
    chimko::RefreshSchedule(t.doc, T(2026, 3, 10, 9, 59, 59), host);
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 10, 11, 0));
    Tick tick{t.doc, slot, host};
    EXPECT_EQ(tick(T(2026, 3, 10, 10, 0)), DueState::NotDue);
    EXPECT_TRUE(host.fired.empty());
}

TEST(ClaimAndTake, SlotProtocolAndPendingOrder) {
    TestDoc t;
    FiringSlot slot;
    t.doc.nextSettingNo = 5;
    t.doc.nextIsPreBell = 1;
    t.doc.pendingSameTime[0] = {0, -1};
    t.doc.pendingSameTime[1] = {7, 0};
    t.doc.pendingSameTime[2] = {8, 1};

    EXPECT_TRUE(chimko::ClaimDueEntry(t.doc, slot));
    EXPECT_EQ(slot.firingSettingNo, 5);
    EXPECT_EQ(slot.firingIsPreBell, 1);
    EXPECT_EQ(t.doc.nextIsPreBell, -1);
    EXPECT_FALSE(chimko::ClaimDueEntry(t.doc, slot));  // nothing pending

    EXPECT_TRUE(chimko::TakePendingSameTime(t.doc));
    EXPECT_EQ(t.doc.nextSettingNo, 7);
    EXPECT_EQ(t.doc.nextIsPreBell, 0);
    EXPECT_FALSE(chimko::ClaimDueEntry(t.doc, slot));  // slot still held
    slot.firingIsPreBell = -1;
    EXPECT_TRUE(chimko::ClaimDueEntry(t.doc, slot));
    EXPECT_EQ(slot.firingSettingNo, 7);

    EXPECT_TRUE(chimko::TakePendingSameTime(t.doc));
    EXPECT_EQ(t.doc.nextSettingNo, 8);
    EXPECT_EQ(t.doc.nextIsPreBell, 1);
    EXPECT_FALSE(chimko::TakePendingSameTime(t.doc));
}

TEST(PickNextDue, FirstRowAndItsMinuteCompanions) {
    TestDoc t;
    EveryDay(t.doc, 1, 10, 0);
    auto& s2 = EveryDay(t.doc, 2, 10, 5);
    s2.preEnabled = 1;
    s2.preMinutes = 5;
    EveryDay(t.doc, 3, 10, 0);
    EveryDay(t.doc, 4, 10, 1);
    chimko::BuildSchedule(t.doc, T(2026, 3, 10, 9, 0));
    chimko::SortSchedule(t.doc);
    t.doc.pendingSameTime[40] = {33, 1};  // stale entry of an earlier pick
    chimko::PickNextDue(t.doc);
    EXPECT_EQ(t.doc.nextDueTime, T(2026, 3, 10, 10, 0));
    EXPECT_EQ(t.doc.nextSettingNo, 1);
    EXPECT_EQ(t.doc.nextIsPreBell, 0);
    // "s1" < "s2" < "s3": the pre-bell of 2 sits between 1 and 3.
    EXPECT_EQ(t.doc.pendingSameTime[0].settingNo, 2);
    EXPECT_EQ(t.doc.pendingSameTime[0].isPreBell, 1);
    EXPECT_EQ(t.doc.pendingSameTime[1].settingNo, 3);
    EXPECT_EQ(t.doc.pendingSameTime[1].isPreBell, 0);
    for (int i = 2; i < chimko::kScheduleCapacity; ++i) {
        EXPECT_EQ(t.doc.pendingSameTime[i].settingNo, 0) << i;
        EXPECT_EQ(t.doc.pendingSameTime[i].isPreBell, -1) << i;
    }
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

    FiringSlot slot;
    RecordingHost host(slot);
    const time_t start = T(2026, 3, 10, 5, 0);
    const time_t end = T(2026, 3, 13, 5, 0);
    chimko::RefreshSchedule(t.doc, start, host);
    Tick tick{t.doc, slot, host};
    for (time_t now = start; now < end; ++now) tick(now);

    std::multiset<std::tuple<int, int, time_t>> got;
    for (const Fired& f : host.fired) got.insert({f.settingNo, f.isPreBell, f.tick});
    std::multiset<std::tuple<int, int, time_t>> want;
    for (int day = 10; day <= 12; ++day) {
        want.insert({1, 1, T(2026, 3, day, 6, 20)});
        want.insert({1, 0, T(2026, 3, day, 6, 30)});
        for (int run = 0; run < 3; ++run) want.insert({2, 0, T(2026, 3, day + 1, 2, 15) + run * 45 * 60});
        want.insert({5, 1, T(2026, 3, day + 1, 0, 0)});
        want.insert({5, 0, T(2026, 3, day, 12, 0)});
    }
    want.insert({3, 0, T(2026, 3, 11, 6, 30) + 1});  // one tick after setting 1
    want.insert({4, 0, T(2026, 3, 11, 23, 59)});
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.doc.settings[3].enabled, 0);  // the one-time date is over
}

}  // namespace
