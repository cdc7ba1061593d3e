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

// Days in a month of the Gregorian calendar (31 for a month outside 1..12).
int DaysInMonth(int year, int month);

// The instant at which the local clock first shows the given wall time, or a
// later one where the clock skips it. A wall time that comes once gives its
// instant; one that comes twice (the hour repeated when daylight saving ends)
// the first of the two; one that the clock never shows (the hour lost when
// daylight saving begins, the day a zone left out) the first instant after
// the gap. Out-of-range fields are carried by the calendar first, as mktime
// does (31 April is 1 May, minute 90 is an hour and a half). Every bell is
// placed in time through this, so a list shows the time at which it rings.
time_t FirstLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The same from the calendar fields of tm (tm_year .. tm_sec), which are then
// set to the local time at that instant, as localtime_r gives it.
time_t FirstLocalTime(std::tm& tm);

// --- the logical clock ---------------------------------------------------
//
// The program's day runs from the day start hour to the same hour of the next
// calendar day: a clock before that hour belongs to the previous calendar day
// and its hour is counted on past 24 (01:30 with a day start of 5 is 25:30 of
// the day before). The previous day is a calendar step on the local date, so
// a day of 23 or 25 hours (a daylight-saving change) moves neither the date
// nor the hour. Every text and calculation of the logical day takes it here.
struct LogicalTime {
    // The logical date in tm_year, tm_mon, tm_mday, tm_wday and tm_yday; the
    // time-of-day fields are those of the clock itself.
    std::tm date{};
    int hour = 0;                 // 0..23, or the clock's hour + 24 before the day start hour
    int minute = 0;               // of the clock
    int second = 0;               // of the clock
    bool beforeDayStart = false;  // the date is the calendar day before the clock's
};

// The logical clock of a broken-down local time (only its date and time-of-day
// fields are read). A day start hour outside 0..23 is compared as it is: below
// 0 nothing is before it, above 23 every hour is.
LogicalTime LogicalTimeOf(const std::tm& local, int dayStartHour);

// The logical clock at instant t: LogicalTimeOf(LocalTm(t), dayStartHour).
LogicalTime LogicalTimeAt(time_t t, int dayStartHour);

}  // namespace common
