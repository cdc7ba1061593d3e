// A one-shot timer on the wall clock (CLOCK_REALTIME) armed for an absolute
// time, as a file descriptor an event loop can watch (timerfd). It wakes at
// the armed instant to the timer's precision, not at a delay rounded to
// milliseconds, and it also wakes at once when the wall clock is set or
// jumps (settimeofday, an NTP step, a resume from suspend), so that a clock
// that is late or early is noticed right away.
#pragma once

#include <ctime>

namespace platform {

class WallTimer {
public:
    WallTimer();
    ~WallTimer();
    WallTimer(const WallTimer&) = delete;
    WallTimer& operator=(const WallTimer&) = delete;

    // False where the system has no such timer; the caller uses another.
    bool Valid() const { return fd_ >= 0; }
    // Readable when the timer has expired or the clock was set.
    int Fd() const { return fd_; }

    // Arms the timer for the wall-clock instant `when`; an instant already
    // past expires at once. With a period it then expires every periodNs
    // after `when`, without being armed again. Replaces any earlier arming.
    bool ArmAt(const timespec& when, long periodNs = 0);
    void Disarm();

    enum class Wake {
        None,      // nothing happened (a spurious wake)
        Expired,   // the armed instant has come
        ClockSet,  // the wall clock was set or jumped; the timer is disarmed
    };
    // Reads what woke the descriptor. Never blocks.
    Wake Read();

private:
    int fd_ = -1;
};

}  // namespace platform
