// The date mode of a stored record: the four rules by their stored numbers,
// and nothing for any other value a damaged file may hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "chimko/store/date_mode.h"

using chimko::DateMode;
using chimko::DateModeOf;

TEST(DateModeTest, StoredValuesAndBack) {
    struct Case {
        int32_t stored;
        std::optional<DateMode> mode;
    };
    const Case cases[] = {
        {1, DateMode::Daily},
        {2, DateMode::Weekday},
        {3, DateMode::Date},
        {4, DateMode::MonthDay},
        {0, std::nullopt},
        {5, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<int32_t>::min(), std::nullopt},
        {std::numeric_limits<int32_t>::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(DateModeOf(c.stored), c.mode);
        if (c.mode) {
            EXPECT_EQ(chimko::StoredDateMode(*c.mode), c.stored);
        }
    }
}
