// "Chimko --print-schedule": the execution schedule of the program folder's files
// for a given time, one TAB-separated UTF-8 line per row, without any window and
// without writing a file.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>

#include "chimko/store/schedule_row.h"
#include "platform/prompt.h"

namespace chimko {

class CChimkoDoc;

// Messages of the start-up go to a stream instead of message boxes; the rebuild
// question of an unknown alarm file is answered No (nothing gets rebuilt).
class StreamPrompt final : public platform::IPrompt {
public:
    explicit StreamPrompt(std::ostream& err) : err_(&err) {}
    platform::PromptAnswer Show(const std::string& text, platform::PromptButtons buttons,
                                platform::PromptIcon icon) override;
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }

private:
    std::ostream* err_;
};

// Loads the files next to exePath as at start-up, builds the schedule for now and
// prints kind, date, time, title, extended date and extended time of every row.
// Control characters are printed escaped (see EscapeField), so one row is always
// one line of six fields. Returns 0, or 2 when the alarm file was refused (the
// program would end).
// A field for a TAB-separated line: TAB, CR, LF and the backslash become "\t",
// "\r", "\n" and "\\", every other control byte (below 0x20, and 0x7F) "\xNN"
// with two upper-case hex digits; everything else is kept as it is.
std::string EscapeField(std::string_view utf8);

// At most limit rows are printed (all when limit is negative).
int RunPrintSchedule(const std::string& exePath, std::ostream& out, std::ostream& err, time_t now,
                     int limit = -1);

// The rows of a schedule table, printed as RunPrintSchedule prints them (at
// most limit, all when limit is negative).
void PrintScheduleRows(const ScheduleTable& table, std::ostream& out, int limit = -1);

}  // namespace chimko
