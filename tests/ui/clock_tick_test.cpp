// The half-second clock, driven by a fake wall clock and without a window.
#include <QSignalSpy>
#include <QtTest>
#include <vector>

#include "chimko/ui/clock_tick.h"

using chimko::CClockTick;
using chimko::ClockTickInfo;

namespace {

timespec At(time_t sec, long ms, long extraMicros = 0) {
    return timespec{sec, ms * 1000000L + extraMicros * 1000L};
}

// A tick source whose wall clock the test sets; the ticks it emitted are kept.
struct Driven {
    timespec now = At(1000, 0);
    CClockTick tick{nullptr, [this] { return now; }};
    std::vector<ClockTickInfo> ticks;
    Driven() {
        QObject::connect(&tick, &CClockTick::tick, [this](const ClockTickInfo& i) { ticks.push_back(i); });
    }
    // Wakes the clock at the given wall time.
    void WakeAt(timespec t) {
        now = t;
        tick.OnTimer();
    }
};

}  // namespace

class ClockTickTest : public QObject {
    Q_OBJECT
private slots:
    void msToNextTick_data() {
        QTest::addColumn<int>("micros");
        QTest::addColumn<int>("ms");
        QTest::newRow("on the second") << 0 << 500;
        QTest::newRow("just after") << 1 << 500;
        QTest::newRow("quarter") << 250000 << 250;
        QTest::newRow("just before the half") << 499500 << 1;
        QTest::newRow("on the half") << 500000 << 500;
        QTest::newRow("late in the second") << 999999 << 1;
        QTest::newRow("12 ms after the half") << 512000 << 488;
    }
    void msToNextTick() {
        QFETCH(int, micros);
        QFETCH(int, ms);
        QCOMPARE(CClockTick::MsToNextTick(micros), ms);
    }

    void startArmsForTheNextBoundary() {
        Driven d;
        d.now = At(1000, 300);
        d.tick.Start();
        QVERIFY(d.tick.IsRunning());
        QCOMPARE(d.tick.ArmedMs(), 200);
        d.tick.Stop();
        QVERIFY(!d.tick.IsRunning());
        d.WakeAt(At(1000, 500));  // a stopped clock ignores a late timer
        QVERIFY(d.ticks.empty());
    }

    void eachWakeEmitsOnceAndRearmsFromTheWallClock() {
        Driven d;
        d.tick.Start();
        d.WakeAt(At(1000, 500, 700));  // 0.7 ms late
        QCOMPARE(d.ticks.size(), size_t{1});
        QCOMPARE(d.tick.ArmedMs(), 500);  // rounded up: the next wake is at or after .000
        QCOMPARE(d.ticks[0].skipped, int64_t{0});
        QVERIFY(!d.ticks[0].backward);
        d.WakeAt(At(1001, 3));
        QCOMPARE(d.ticks.size(), size_t{2});
        QCOMPARE(d.tick.ArmedMs(), 497);
        QCOMPARE(d.ticks[1].boundary, d.ticks[0].boundary + 1);
    }

    void anEarlyWakeWaitsForItsBoundary() {
        Driven d;
        d.tick.Start();
        d.WakeAt(At(1000, 495));  // 5 ms before the half: slewed clock
        QVERIFY(d.ticks.empty());
        QCOMPARE(d.tick.ArmedMs(), 5);
        d.WakeAt(At(1000, 500));
        QCOMPARE(d.ticks.size(), size_t{1});
    }

    void aSecondWakeInTheSameHalfSecondEmitsNothing() {
        Driven d;
        d.tick.Start();
        d.WakeAt(At(1000, 0, 100));
        d.WakeAt(At(1000, 20));
        QCOMPARE(d.ticks.size(), size_t{1});
        QCOMPARE(d.tick.ArmedMs(), 480);
    }

    void skippedBoundariesAreCounted() {
        Driven d;
        d.tick.Start();
        d.WakeAt(At(1000, 0));
        d.WakeAt(At(1003, 500));  // suspended for 3.5 s: six boundaries passed unseen
        QCOMPARE(d.ticks.size(), size_t{2});
        QCOMPARE(d.ticks[1].skipped, int64_t{6});
        QVERIFY(!d.ticks[1].backward);
    }

    void aClockSetBackTicksMarkedBackward() {
        Driven d;
        d.tick.Start();
        d.WakeAt(At(1000, 0));
        d.WakeAt(At(940, 500));  // set back a minute
        QCOMPARE(d.ticks.size(), size_t{2});
        QVERIFY(d.ticks[1].backward);
        QCOMPARE(d.ticks[1].skipped, int64_t{0});
        d.WakeAt(At(941, 0));  // from there on it ticks normally
        QCOMPARE(d.ticks.size(), size_t{3});
        QVERIFY(!d.ticks[2].backward);
    }

    void realTimerTicksNearTheBoundaries() {
        // The real wall clock and timer: ticks arrive, each just after a
        // boundary (a loaded machine may delay one, so only most must be close).
        CClockTick tick;
        std::vector<long> phases;
        QObject::connect(&tick, &CClockTick::tick,
                         [&](const ClockTickInfo& i) { phases.push_back((i.wall.tv_nsec / 1000000) % 500); });
        tick.Start();
        QTRY_VERIFY_WITH_TIMEOUT(phases.size() >= 4, 10000);
        tick.Stop();
        const auto close = std::count_if(phases.begin(), phases.end(), [](long p) { return p < 60; });
        QVERIFY2(close >= 2, "ticks are not aligned to the half second");
    }
};

QTEST_GUILESS_MAIN(ClockTickTest)
#include "clock_tick_test.moc"
