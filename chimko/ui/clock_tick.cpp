#include "chimko/ui/clock_tick.h"

#include <QSocketNotifier>

#include "platform/wall_timer.h"

namespace chimko {

namespace {

timespec RealtimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

CClockTick::CClockTick(QObject* parent, WallClock wallClock)
    : QObject(parent), wallClock_(wallClock ? wallClock : WallClock(RealtimeNow)) {
    if (!wallClock) {
        auto timer = std::make_unique<platform::WallTimer>();
        if (timer->Valid()) {
            wallTimer_ = std::move(timer);
            notifier_ = new QSocketNotifier(wallTimer_->Fd(), QSocketNotifier::Read, this);
            notifier_->setEnabled(false);
            connect(notifier_, &QSocketNotifier::activated, this, &CClockTick::OnWallTimerReadable);
            return;
        }
    }
    // A clock of the caller's (tests), or no wall-clock timer: a precise
    // QTimer armed with the delay to the boundary.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CClockTick::~CClockTick() = default;

int CClockTick::MsToNextTick(long microsInSecond) {
    const long period = kPeriodMs * 1000L;
    const long phase = microsInSecond % period;
    return static_cast<int>((period - phase + 999) / 1000);
}

void CClockTick::Start() {
    running_ = true;
    haveLast_ = false;
    Arm(wallClock_());
}

void CClockTick::Stop() {
    running_ = false;
    if (wallTimer_) {
        wallTimer_->Disarm();
        notifier_->setEnabled(false);
    } else {
        timer_.stop();
    }
}

void CClockTick::Arm(const timespec& now) {
    armedMs_ = MsToNextTick(now.tv_nsec / 1000);
    if (!wallTimer_) {
        timer_.start(armedMs_);
        return;
    }
    // The next .000 or .500 itself; on a boundary exactly, the one after.
    constexpr long kPeriodNs = kPeriodMs * 1000000L;
    timespec at{now.tv_sec, (now.tv_nsec / kPeriodNs + 1) * kPeriodNs};
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    // Periodic: the kernel keeps the phase, and a tick costs no re-arming.
    wallTimer_->ArmAt(at, kPeriodNs);
    notifier_->setEnabled(true);
}

void CClockTick::OnWallTimerReadable() {
    switch (wallTimer_->Read()) {
        case platform::WallTimer::Wake::Expired: OnTimer(false); break;
        case platform::WallTimer::Wake::ClockSet: OnTimer(true); break;
        case platform::WallTimer::Wake::None: break;
    }
}

void CClockTick::OnTimer(bool clockSet) {
    if (!running_) return;
    const timespec now = wallClock_();
    const long micros = now.tv_nsec / 1000;
    const long phase = micros % (kPeriodMs * 1000L);
    if (phase > (kPeriodMs - kEarlyWakeMs) * 1000L && !clockSet) {
        // Woke just before the boundary: wait for it.
        Arm(now);
        return;
    }
    // The periodic wall-clock timer stays armed; a change of the clock has
    // disarmed it, and a QTimer is armed for every tick.
    if (!wallTimer_ || clockSet) Arm(now);

    ClockTickInfo info;
    info.wall = now;
    info.clockSet = clockSet;
    const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    info.boundary = FloorDiv(ms, kPeriodMs);
    if (haveLast_) {
        if (info.boundary == lastBoundary_) return;  // this half second has had its tick
        info.backward = info.boundary < lastBoundary_;
        if (!info.backward) info.skipped = info.boundary - lastBoundary_ - 1;
    }
    haveLast_ = true;
    lastBoundary_ = info.boundary;
    emit tick(info);
}

}  // namespace chimko
