// CClockTick: the program's heartbeat. A timer that wakes on every .000 and
// .500 of the wall clock and emits tick(). It is armed before the tick is
// emitted, so a modal window opened by a tick's handler keeps the clock going,
// and each wake reads the wall clock, so the phase never drifts:
// - a wake a little before its boundary (the wall clock was slewed) waits for
//   the boundary instead of ticking early;
// - a wake after several boundaries (the machine was suspended or busy) emits
//   one tick and reports how many boundaries were skipped;
// - a wake in the same half second as the last tick emits nothing;
// - a wall clock set back emits a tick marked backward.
// On the system clock the timer is a periodic wall-clock timer whose first
// expiry is the boundary itself (platform::WallTimer): a bell's second is met
// to the timer's precision rather than a millisecond delay later, a tick costs
// no re-arming, and a wall clock that is set or jumps (an NTP step, a resume
// from suspend) wakes it at once, with a tick marked clockSet, after which it
// is armed again. With a clock of the caller's (tests) it is a precise QTimer
// armed with the delay to each boundary.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {
class WallTimer;
}

namespace chimko {

struct ClockTickInfo {
    timespec wall{};        // wall-clock time of the wake
    int64_t boundary = 0;   // index of the half second: wall time in ms / 500
    int64_t skipped = 0;    // boundaries passed without a tick since the last one
    bool backward = false;  // the wall clock is earlier than at the last tick
    bool clockSet = false;  // woken because the wall clock was set or jumped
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
    ~CClockTick() override;

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }
    // Milliseconds the timer is armed for (the last arming).
    int ArmedMs() const { return armedMs_; }

    // Milliseconds from a time (microseconds within its second) to the next
    // .000 or .500; on a boundary exactly, a whole period.
    static int MsToNextTick(long microsInSecond);

    // The timer's handler; public so that a test can drive it with its clock.
    // clockSet: the wake came from a change of the wall clock.
    void OnTimer(bool clockSet = false);
    // A tick now, as for a wall clock that was set (the machine resumed):
    // nothing when this half second has had its tick.
    void TickNow() { OnTimer(true); }

signals:
    void tick(const chimko::ClockTickInfo& info);

private:
    void Arm(const timespec& now);
    void OnWallTimerReadable();

    QTimer timer_;
    std::unique_ptr<platform::WallTimer> wallTimer_;
    QSocketNotifier* notifier_ = nullptr;
    WallClock wallClock_;
    bool running_ = false;
    int armedMs_ = 0;
    bool haveLast_ = false;
    int64_t lastBoundary_ = 0;
};

}  // namespace chimko
