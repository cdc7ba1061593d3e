/*
 * Wraps one non-blocking timerfd: ArmAt sets it, the event loop waits on the descriptor, and Read
 * turns the outcome into a Wake. If creation failed, fd_ is negative and each method returns
 * without a system call.
 */
#include "platform/wall_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

WallTimer::WallTimer() : fd_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {}

WallTimer::~WallTimer() {
    if (fd_ >= 0) ::close(fd_);
}

bool WallTimer::ArmAt(const timespec& when, long periodNs) {
    if (fd_ < 0) return false;
    itimerspec setting{};
    setting.it_value = when;
    // The kernel wants nanoseconds below one second: 1500000000 becomes 1 s and 500000000 ns.
    setting.it_interval.tv_sec = periodNs / 1000000000L;
    setting.it_interval.tv_nsec = periodNs % 1000000000L;
    // An instant of 0 would disarm the timer; the epoch itself is long past.
    if (setting.it_value.tv_sec <= 0 && setting.it_value.tv_nsec <= 0) setting.it_value.tv_nsec = 1;
    // Cancel-on-set works with absolute times on the real-time clock, and makes Read see ECANCELED
    // after a jump.
    return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &setting, nullptr) == 0;
}

void WallTimer::Disarm() {
    if (fd_ < 0) return;
    itimerspec setting{};
    ::timerfd_settime(fd_, 0, &setting, nullptr);
}

WallTimer::Wake WallTimer::Read() {
    if (fd_ < 0) return Wake::None;
    uint64_t expirations = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
        if (n == sizeof expirations) return expirations > 0 ? Wake::Expired : Wake::None;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ECANCELED) return Wake::ClockSet;
        return Wake::None;
    }
}

}  // namespace platform
