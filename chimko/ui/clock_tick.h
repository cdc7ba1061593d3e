// CClockTick: the program's heartbeat. A single-shot precise timer that wakes on
// every .000 and .500 of the wall clock and emits tick(). It is re-armed before
// the tick is emitted, so a modal window opened by a tick's handler keeps the
// clock going. Each wake recomputes the distance to the next boundary from the
// wall clock, so the phase never drifts:
// - a wake a little before its boundary (the wall clock was slewed) waits for
//   the boundary instead of ticking early;
// - a wake after several boundaries (the machine was suspended or busy) emits
//   one tick and reports how many boundaries were skipped;
// - a wake in the same half second as the last tick emits nothing;
// - a wall clock set back emits a tick marked backward.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <functional>

namespace chimko {

struct ClockTickInfo {
    timespec wall{};        // wall-clock time of the wake
    int64_t boundary = 0;   // index of the half second: wall time in ms / 500
    int64_t skipped = 0;    // boundaries passed without a tick since the last one
    bool backward = false;  // the wall clock is earlier than at the last tick
};

class CClockTick : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 500;
    // A wake less than this before a boundary waits for the boundary.
    static constexpr int kEarlyWakeMs = 10;

    using WallClock = std::function<timespec()>;

    // wallClock: where the time comes from (CLOCK_REALTIME when empty).
    explicit CClockTick(QObject* parent = nullptr, WallClock wallClock = {});

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }
    // Milliseconds the timer is armed for (the last arming).
    int ArmedMs() const { return armedMs_; }

    // Milliseconds from a time (microseconds within its second) to the next
    // .000 or .500; on a boundary exactly, a whole period.
    static int MsToNextTick(long microsInSecond);

    // The timer's handler; public so that a test can drive it with its clock.
    void OnTimer();

signals:
    void tick(const chimko::ClockTickInfo& info);

private:
    void Arm(int ms);

    QTimer timer_;
    WallClock wallClock_;
    bool running_ = false;
    int armedMs_ = 0;
    bool haveLast_ = false;
    int64_t lastBoundary_ = 0;
};

}  // namespace chimko
