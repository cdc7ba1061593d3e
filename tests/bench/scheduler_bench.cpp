// Cost of one schedule rebuild of fifty enabled settings, and of a clock tick
// between bells (the due check without any painting).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "chimko/scheduler/due_check.h"
#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "platform/prompt.h"

namespace {

// The clock is declared before the document because members are built in declaration order and the
// document's constructor takes the clock. It is also destroyed after the document.
struct BenchDoc {
    common::FixedClock clock;
    chimko::CChimkoDoc doc;

    explicit BenchDoc(time_t now) : clock(now), doc("/nonexistent-chimko-scheduler-bench/Chimko", clock) {
        // Fifty enabled settings of every mode, most with a pre-bell, some repeating.
        for (int no = 1; no <= chimko::kSettingCount; ++no) {
            chimko::AlarmSetting& s = doc.settings[no - 1];
            s.enabled = 1;
            // The remainders spread the fields over fixed ranges, the same on each run: mode 1 to
            // 4, weekday 1 to 7, dateDay 0 to 31.
            s.mode = no % 4 + 1;
            // Runs from 0 to 33, so some hours lie past 23: setting 4 gets 28.
            s.hour = (no * 7) % 34;
            s.minute = (no * 13) % 60;
            s.weekday = no % 7 + 1;
            s.weekNumber = no % 3;
            s.dateDay = no % 32;
            s.cycleDays = no % 9 + 1;
            s.preEnabled = no % 5 != 0;
            s.preMinutes = no * 3;
            s.repeatEnabled = no % 6 == 0;
            s.repeatInterval = 30;
            s.repeatCount = 5;
            s.dayOffEnabled = no % 10 == 0;
            common::SetFieldText(s.title, "setting " + std::to_string(no));
        }
    }
};

void BM_RefreshSchedule50(benchmark::State& state) {
    // The zone must be set before MakeLocalTime, so that 08:00 is the same instant whatever the
    // machine's own zone.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const time_t now = common::MakeLocalTime(2026, 3, 10, 8, 0, 0);
    BenchDoc b(now);
    chimko::CDueQueue queue;
    for (auto _ : state) {
        chimko::RefreshSchedule(b.doc, queue, now);
        benchmark::DoNotOptimize(queue.Next());
    }
    state.counters["rows"] = queue.Table().count;
}
BENCHMARK(BM_RefreshSchedule50);

void BM_TickBetweenBells(benchmark::State& state) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const time_t now = common::MakeLocalTime(2026, 3, 10, 8, 0, 0);
    BenchDoc b(now);
    chimko::CDueQueue queue;
    // Built once outside the timed loop, so that only CheckDue is measured, on a filled queue.
    chimko::RefreshSchedule(b.doc, queue, now);
    time_t tick = now;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chimko::CheckDue(queue, tick));
        // The offset goes from 0 to 29 seconds and then back to 0, however many iterations run.
        tick = now + (tick - now + 1) % 30;  // stays before the first bell
    }
}
BENCHMARK(BM_TickBetweenBells);

}  // namespace
