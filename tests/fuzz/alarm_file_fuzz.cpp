// Alarm file: any content of the four known sizes (and of any other size) is
// read, scheduled, listed and reported without a fault. The first input byte
// picks the file size (0..3 the four layouts, anything else: the rest of the
// input is the file); then come the version word and a pattern repeated over
// the records, so that small inputs reach all fifty of them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chimko/scheduler/clock_texts.h"
#include "chimko/scheduler/due_check.h"
#include "chimko/scheduler/list_texts.h"
#include "chimko/scheduler/schedule.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/store/settings_report.h"
#include "common/local_time.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::QuietPrompt prompt;
    static const time_t now = common::MakeLocalTime(2026, 3, 10, 8, 0);
    static const common::FixedClock clock(now);
    static chimko::CChimkoDoc doc(fuzz::Folder() + "Chimko", clock);
    if (size == 0) return 0;

    static constexpr size_t kSizes[] = {174604, 174204, 174004, 170004};
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file;
    if (data[0] < 4 && body.size() > 4) {
        const std::string_view pattern = body.substr(4);
        file.assign(body.substr(0, 4));
        file.resize(kSizes[data[0]]);
        for (size_t at = 4; at < file.size(); at += pattern.size()) {
            file.replace(at, pattern.size(), pattern.substr(0, file.size() - at));
        }
    } else {
        file.assign(body);
    }
    const std::string path = fuzz::Folder() + "fuzz.alm";
    fuzz::WriteFile(path, file);
    doc.LoadAlarmFile(path);

    chimko::CDueQueue queue;
    chimko::BuildSchedule(doc, queue.Table(), now);
    chimko::SortSchedule(queue.Table());
    queue.Pick();
    for (const chimko::ScheduleRow& row : queue.Table().Rows()) {
        chimko::ScheduleRowTime(row);
        chimko::ScheduleRowSettingNo(row);
    }
    chimko::MakeCountdownUpdate(doc, queue, now);
    chimko::SettingsListRows(doc);
    // The standard layout holds every line of the compact one.
    chimko::BuildSettingsReport(doc, 0, 0, now);
    return 0;
}
