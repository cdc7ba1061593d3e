// One row of the execution schedule, all text. The sort compares ten bytes from
// the start of the time field, so title must follow time immediately.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace chimko {

struct ScheduleRow {
    char kind[8];  // "T%02d" every day, "W%02d" weekday, "D%02d" date, "M%02d" day of month, "*%02d" pre-bell
    char date[16];  // "%04d/%02d/%02d(%s)" with the weekday letter
    char time[8];   // "%02d:%02d"
    char title[128];
    char extendedDate[16];  // logical-day date
    char extendedTime[8];   // logical-day time (hour + 24 before the day start)
};

static_assert(offsetof(ScheduleRow, title) == offsetof(ScheduleRow, time) + sizeof(ScheduleRow::time),
              "the sort key runs from the time field into the title");

constexpr int kScheduleCapacity = 100;

// The execution schedule: one row per coming bell, in the order the build
// sorted them.
struct ScheduleTable {
    int32_t count = 0;
    ScheduleRow rows[kScheduleCapacity] = {};
    // The rows in use.
    std::span<const ScheduleRow> Rows() const {
        return {rows, static_cast<size_t>(std::clamp(count, 0, kScheduleCapacity))};
    }
};

}  // namespace chimko
