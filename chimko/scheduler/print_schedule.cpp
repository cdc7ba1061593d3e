#include "chimko/scheduler/print_schedule.h"

#include <ostream>

#include "chimko/scheduler/schedule.h"
#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace chimko {

platform::PromptAnswer StreamPrompt::Show(const std::string& text, platform::PromptButtons buttons,
                                          platform::PromptIcon) {
    *err_ << text << '\n';
    switch (buttons) {
        case platform::PromptButtons::YesNo:
        case platform::PromptButtons::YesNoCancel: return platform::PromptAnswer::No;
        case platform::PromptButtons::OkCancel: return platform::PromptAnswer::Cancel;
        case platform::PromptButtons::Ok: break;
    }
    return platform::PromptAnswer::Ok;
}

int RunPrintSchedule(const std::string& exePath, std::ostream& out, std::ostream& err, time_t now) {
    StreamPrompt prompt(err);
    const common::FixedClock clock(now);
    CChimkoDoc doc(exePath, prompt, clock);
    if (doc.QuitRequested()) return 2;

    BuildSchedule(doc, now);
    SortSchedule(doc);
    for (int i = 0; i < doc.scheduleCount; ++i) {
        const ScheduleRow& r = doc.scheduleRows[i];
        out << common::SjisToUtf8Lossy(common::FieldText(r.kind)) << '\t'
            << common::SjisToUtf8Lossy(common::FieldText(r.date)) << '\t'
            << common::SjisToUtf8Lossy(common::FieldText(r.time)) << '\t'
            << common::SjisToUtf8Lossy(common::FieldText(r.title)) << '\t'
            << common::SjisToUtf8Lossy(common::FieldText(r.extendedDate)) << '\t'
            << common::SjisToUtf8Lossy(common::FieldText(r.extendedTime)) << '\n';
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace chimko
