// Local-time helpers and the clock interface through which core code reads the time.
#pragma once

#include <ctime>

namespace common {

// Source of the current time; tests give a fixed one.
class IClock {
public:
    virtual ~IClock() = default;
    virtual time_t Now() const = 0;
};

class SystemClock final : public IClock {
public:
    // The precise wall clock: time() reads a coarse copy that is renewed on
    // the kernel's tick, so just after a second begins it can still give the
    // second before (and a bell woken on its second would wait half a second).
    time_t Now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    }
};

// Settable clock for tests.
class FixedClock final : public IClock {
public:
    explicit FixedClock(time_t t = 0) : t_(t) {}
    time_t Now() const override { return t_; }
    void Set(time_t t) { t_ = t; }
    void Advance(time_t s) { t_ += s; }

private:
    time_t t_;
};

// Broken-down local time of t (localtime_r).
std::tm LocalTm(time_t t);

// Local time from calendar fields through mktime: out-of-range days, hours and
// minutes are normalised by the calendar (31 April becomes 1 May).
time_t MakeLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Weekday 1 = Sunday .. 7 = Saturday.
inline int Weekday1(const std::tm& tm) { return tm.tm_wday + 1; }

// Days in a month, February from the calendar (the day before 1 March).
int DaysInMonth(int year, int month);

}  // namespace common
