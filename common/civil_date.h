// Gregorian calendar arithmetic on day numbers (days since 1970-01-01), the
// proleptic calendar that mktime uses. Date work is done here so that it
// needs no time-zone look-ups: the scheduler's rules and the logical clock
// count civil days, and only final local times go through the zone.
#pragma once

#include <cstdint>

namespace common::civil {

struct Date {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Floor division for the negative side of damaged values.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Day number of year/month/day with month in 1..12; any day value is carried
// across month ends by the calendar (day 31 of April is 1 May).
constexpr int64_t DaysFromCivil(int64_t y, int m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5;  // day of year of the 1st, from 1 March
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

// Day number of a date whose month may lie outside 1..12 (month 13 is January
// of the next year, month 0 December of the year before).
constexpr int64_t DaysFromFields(int64_t y, int64_t m, int64_t d) {
    const int64_t m0 = m - 1;
    return DaysFromCivil(y + FloorDiv(m0, 12), static_cast<int>(FloorMod(m0, 12)) + 1, d);
}

constexpr Date CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return Date{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 1 = Sunday .. 7 = Saturday (1970-01-01 was a Thursday).
constexpr int Weekday1(int64_t z) { return static_cast<int>(FloorMod(z + 4, 7)) + 1; }

constexpr int DaysInMonth(int64_t y, int m) {
    return static_cast<int>(DaysFromCivil(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) -
                            DaysFromCivil(y, m, 1));
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(Weekday1(DaysFromCivil(2026, 3, 10)) == 3);  // a Tuesday
static_assert(DaysInMonth(2024, 2) == 29 && DaysInMonth(2100, 2) == 28 && DaysInMonth(2000, 2) == 29);
static_assert(DaysFromCivil(2026, 4, 31) == DaysFromCivil(2026, 5, 1));
static_assert(DaysFromFields(2026, 13, 1) == DaysFromCivil(2027, 1, 1));
static_assert(CivilFromDays(DaysFromCivil(2028, 2, 29)).day == 29);

}  // namespace common::civil
