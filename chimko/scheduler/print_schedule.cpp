/*
 * Prints the schedule for a given instant as text, with start-up messages sent to an error stream.
 * RunPrintSchedule loads the document, stops with 2 if it asks to quit, then builds, sorts and
 * prints a local table. StreamPrompt answers at once, with No or Cancel where offered.
 */
#include "chimko/scheduler/print_schedule.h"

#include <algorithm>
#include <ostream>

#include "chimko/scheduler/schedule.h"
#include "chimko/store/alarm_file_commands.h"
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

std::string EscapeField(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly pass the
        // test for below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

namespace {

template <size_t N>
std::string Field(const char (&field)[N]) {
    // Conversion comes first: the second byte of a Shift-JIS character can be 0x5C, which escaping
    // beforehand would double as a backslash.
    return EscapeField(common::SjisToUtf8Lossy(common::FieldText(field)));
}

}  // namespace

void PrintScheduleRows(const ScheduleTable& table, std::ostream& out, int limit) {
    const std::span<const ScheduleRow> rows = table.Rows();
    // The sign is tested before the cast, which would turn -1 into a huge count; limit 10 with 4
    // rows prints 4.
    const size_t count = limit < 0 ? rows.size() : std::min(static_cast<size_t>(limit), rows.size());
    for (size_t i = 0; i < count; ++i) {
        const ScheduleRow& r = rows[i];
        out << Field(r.kind) << '\t' << Field(r.date) << '\t' << Field(r.time) << '\t' << Field(r.title)
            << '\t' << Field(r.extendedDate) << '\t' << Field(r.extendedTime) << '\n';
    }
}

int RunPrintSchedule(const std::string& exePath, std::ostream& out, std::ostream& err, time_t now,
                     int limit) {
    StreamPrompt prompt(err);
    const common::FixedClock clock(now);
    CChimkoDoc doc(exePath, clock);
    ReportConstructionLoads(doc, prompt);
    if (doc.QuitRequested()) return 2;

    ScheduleTable table;
    BuildSchedule(doc, table, now);
    // Rows are built in setting order, so sorting must precede a limited print for it to show the
    // earliest bells.
    SortSchedule(table);
    PrintScheduleRows(table, out, limit);
    out.flush();
    // The flush comes first so that a write failing only then still gives 1.
    return out ? 0 : 1;
}

}  // namespace chimko
