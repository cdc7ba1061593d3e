// Options file: any content is read (or refused) at start-up, and the values
// then drive the paths, the clock texts and the schedule without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chimko/scheduler/clock_texts.h"
#include "chimko/scheduler/schedule.h"
#include "chimko/store/chimko_doc.h"
#include "common/local_time.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::QuietPrompt prompt;
    static const time_t now = common::MakeLocalTime(2026, 3, 10, 1, 30);
    static const common::FixedClock clock(now);
    fuzz::WriteFile(fuzz::Folder() + "Chimko.cfg",
                    std::string_view(reinterpret_cast<const char*>(data), size));

    chimko::CChimkoDoc doc(fuzz::Folder() + "Chimko", clock);
    doc.AlarmFilePath();
    for (int no = 1; no <= 3; ++no) {
        chimko::AlarmSetting& s = *doc.Setting(no);
        s.enabled = 1;
        s.hour = no;
        s.repeatEnabled = 1;
        s.repeatInterval = 20;
        s.repeatCount = 5;
    }
    chimko::CDueQueue queue;
    chimko::BuildSchedule(doc, queue.Table(), now);
    chimko::SortSchedule(queue.Table());
    queue.Pick();
    chimko::MakeCountdownUpdate(doc, queue, now);
    const int hour = chimko::DayStartHour(doc.options);
    chimko::ClockTimeText(now, hour);
    chimko::MakeDateLine(now, hour);
    chimko::CalendarMonth(now, hour, 0);
    return 0;
}
