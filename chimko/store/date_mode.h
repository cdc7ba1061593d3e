// The date rule of a setting. The record stores it as an int32 (1..4); the
// code reads it through DateModeOf, the one place that knows the numbers.
#pragma once

#include <cstdint>
#include <optional>

namespace chimko {

enum class DateMode : int32_t {
    Daily = 1,     // every day
    Weekday = 2,   // a weekday: every week, or the N-th of the month
    Date = 3,      // a date, optionally repeated every cycleDays days
    MonthDay = 4,  // a day of every month (0 = the month's last day)
};

// The mode of a stored mode field; nothing for any other value (a damaged record).
constexpr std::optional<DateMode> DateModeOf(int32_t stored) {
    switch (stored) {
        case 1: return DateMode::Daily;
        case 2: return DateMode::Weekday;
        case 3: return DateMode::Date;
        case 4: return DateMode::MonthDay;
        default: return std::nullopt;
    }
}

// The value the record stores for a mode.
constexpr int32_t StoredDateMode(DateMode mode) { return static_cast<int32_t>(mode); }

}  // namespace chimko
