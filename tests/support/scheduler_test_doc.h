// Shared by the scheduler tests: local time of Tokyo (no daylight saving, unless
// a test switches zones) and a document without files.
#pragma once

#include <cstdlib>
#include <ctime>

#include "chimko/store/chimko_doc.h"
#include "chimko/store/schedule_row.h"
#include "common/local_time.h"

namespace scheduler_test {

inline void UseTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// Set before any case table is initialised: the tables hold local times.
inline const bool kTokyo = (UseTimeZone("Asia/Tokyo"), true);

inline time_t T(int y, int mo, int d, int h, int mi, int s = 0) {
    return common::MakeLocalTime(y, mo, d, h, mi, s);
}

// A document without files (its folder does not exist). Settings start from the
// defaults of a fixed day with the pre-bell off, so each case states what it uses.
struct TestDoc {
    common::FixedClock clock{T(2026, 3, 10, 12, 0)};
    chimko::CChimkoDoc doc{"/nonexistent-chimko-scheduler-test/Chimko", clock};
    // The execution schedule the build writes.
    chimko::ScheduleTable table;

    TestDoc() {
        std::tm day = common::LocalTm(T(2026, 1, 1, 12, 0));
        for (auto& s : doc.settings) {
            chimko::CChimkoDoc::ApplySettingDefaults(s, day);
            s.preEnabled = 0;
        }
    }
};

}  // namespace scheduler_test
