#include "chimko/ui/clock_tick.h"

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
    : QObject(parent), wallClock_(wallClock ? std::move(wallClock) : WallClock(RealtimeNow)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CClockTick::OnTimer);
}

int CClockTick::MsToNextTick(long microsInSecond) {
    const long period = kPeriodMs * 1000L;
    const long phase = microsInSecond % period;
    return static_cast<int>((period - phase + 999) / 1000);
}

void CClockTick::Start() {
    running_ = true;
    haveLast_ = false;
    Arm(MsToNextTick(wallClock_().tv_nsec / 1000));
}

void CClockTick::Stop() {
    running_ = false;
    timer_.stop();
}

void CClockTick::Arm(int ms) {
    armedMs_ = ms;
    timer_.start(ms);
}

void CClockTick::OnTimer() {
    if (!running_) return;
    const timespec now = wallClock_();
    const long micros = now.tv_nsec / 1000;
    const long phase = micros % (kPeriodMs * 1000L);
    if (phase > (kPeriodMs - kEarlyWakeMs) * 1000L) {
        // Woke just before the boundary: wait for it.
        Arm(MsToNextTick(micros));
        return;
    }
    Arm(MsToNextTick(micros));

    ClockTickInfo info;
    info.wall = now;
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
