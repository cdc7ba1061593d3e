#include "common/local_time.h"

namespace common {

std::tm LocalTm(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    if (month != 2) return kDays[month - 1];
    // The day before 1 March, at noon so that a daylight-saving change cannot move it.
    std::tm tm = LocalTm(MakeLocalTime(year, 3, 1, 12) - 86400);
    return tm.tm_mday;
}

}  // namespace common
