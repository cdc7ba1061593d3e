#include "common/local_time.h"

#include <cstdint>

#include "common/civil_date.h"

namespace common {

namespace {

// Seconds east of UTC of the local clock at instant t.
long OffsetAt(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// Calendar fields carried into range without any time zone (tm_year to
// tm_sec, and tm_wday and tm_yday set): the seconds of the wall time as if it
// were UTC.
time_t WallSeconds(std::tm& tm) {
    const int64_t days =
        civil::DaysFromFields(tm.tm_year + int64_t{1900}, tm.tm_mon + int64_t{1}, tm.tm_mday);
    const int64_t seconds = days * 86400 + int64_t{tm.tm_hour} * 3600 + int64_t{tm.tm_min} * 60 + tm.tm_sec;
    const int64_t day = civil::FloorDiv(seconds, 86400);
    const int64_t inDay = seconds - day * 86400;
    const civil::Date d = civil::CivilFromDays(day);
    tm.tm_year = static_cast<int>(d.year - 1900);
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = static_cast<int>(inDay / 3600);
    tm.tm_min = static_cast<int>(inDay / 60 % 60);
    tm.tm_sec = static_cast<int>(inDay % 60);
    tm.tm_wday = civil::Weekday1(day) - 1;
    tm.tm_yday = static_cast<int>(day - civil::DaysFromCivil(d.year, 1, 1));
    tm.tm_isdst = 0;
    return static_cast<time_t>(seconds);
}

// The calendar fields of a civil date and clock time.
std::tm CivilFields(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

}  // namespace

std::tm LocalTm(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = CivilFields(year, month, day, hour, minute, second);
    tm.tm_isdst = -1;
    return mktime(&tm);
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 31;
    return civil::DaysInMonth(year, month);
}

time_t FirstLocalTime(std::tm& fields) {
    std::tm wallFields = fields;
    const time_t wall = WallSeconds(wallFields);

    // An instant t shows the wall time when t + offset(t) = wall. Offsets stay
    // within a day of UTC, so every such instant lies in (wall - 1 day,
    // wall + 1 day), and no zone changes its offset twice in two days: the
    // offsets a day either side of wall are the only ones that can apply.
    std::tm shown{};
    auto shows = [&](long offset, time_t& t) {
        t = static_cast<time_t>(wall - offset);
        localtime_r(&t, &shown);
        return shown.tm_gmtoff == offset;
    };
    auto found = [&](time_t t) {
        fields = shown;
        return t;
    };
    const long before = OffsetAt(wall - 86400);
    time_t withBefore = 0;
    // With the earlier offset still in force at that instant, no instant
    // before it can show the same wall time.
    if (shows(before, withBefore)) return found(withBefore);
    const long after = OffsetAt(wall + 86400);
    time_t withAfter = 0;
    if (after != before && shows(after, withAfter)) return found(withAfter);
    if (before < after) {
        // Skipped: the change lies in (wall - after, wall - before]; the first
        // instant with the new offset is the first after the gap.
        time_t lo = static_cast<time_t>(wall - after);   // still the old offset
        time_t hi = static_cast<time_t>(wall - before);  // already the new one
        while (hi - lo > 1) {
            const time_t mid = lo + (hi - lo) / 2;
            (OffsetAt(mid) == before ? lo : hi) = mid;
        }
        localtime_r(&hi, &shown);
        return found(hi);
    }
    // Not reached with real zone data; the calendar library decides.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

time_t FirstLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields = CivilFields(year, month, day, hour, minute, second);
    return FirstLocalTime(fields);
}

LogicalTime LogicalTimeOf(const std::tm& local, int dayStartHour) {
    LogicalTime lt;
    lt.date = local;
    lt.hour = local.tm_hour;
    lt.minute = local.tm_min;
    lt.second = local.tm_sec;
    lt.beforeDayStart = local.tm_hour < dayStartHour;
    // Weekday and day of the year always come from the calendar, also for the
    // clock's own date.
    std::tm day{};
    day.tm_year = local.tm_year;
    day.tm_mon = local.tm_mon;
    day.tm_mday = local.tm_mday - (lt.beforeDayStart ? 1 : 0);
    day.tm_hour = 12;
    WallSeconds(day);
    lt.date.tm_year = day.tm_year;
    lt.date.tm_mon = day.tm_mon;
    lt.date.tm_mday = day.tm_mday;
    lt.date.tm_wday = day.tm_wday;
    lt.date.tm_yday = day.tm_yday;
    if (lt.beforeDayStart) lt.hour += 24;
    return lt;
}

LogicalTime LogicalTimeAt(time_t t, int dayStartHour) { return LogicalTimeOf(LocalTm(t), dayStartHour); }

}  // namespace common
