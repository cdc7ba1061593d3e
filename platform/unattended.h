// An exit that nobody asked for in person (a termination signal, the end of
// the session, Wingtap's /quit) must never wait at a message box. From the
// moment such an exit begins, the prompt shows nothing: each message goes to
// standard error and is kept in a report file, which the next start shows
// once and removes.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Marks the process as ending with nobody watching. Never undone.
void SetUnattended();
bool Unattended();

// Where messages wait for the next start (a file of the program's data
// folder). Until it is set they go to standard error only.
void SetDeferredReportFile(const std::string& path);

// Writes "<program>: <text>" to standard error and appends the text to the
// report file. A report that cannot be written is lost only from the file.
void ReportUnattended(std::string_view program, std::string_view text);

// The most of a report that is read and shown.
inline constexpr size_t kDeferredReportMaxBytes = 64 * 1024;

// The messages an earlier unattended exit kept in the report file at path
// (empty when there are none). The file is read as one of the program's own:
// a symbolic link is not followed (the link is removed and the text says so),
// anything but a regular file is not read (the text says so). At most
// kDeferredReportMaxBytes are read: a longer report is cut at a line end with
// a line that says so and names where the whole report now is (the file is
// renamed to "<name>-<date>-<time>.txt" beside it). Whatever is returned is
// gone from path already, so it is shown once, whatever ends the showing.
std::string TakeDeferredReport(const std::string& path);

// While one lives, ReportUnattended writes to standard error only: for the
// box that shows an earlier report, so that a signal ending that box does not
// keep the report again for the next start.
class DeferredReportFilePaused {
public:
    DeferredReportFilePaused();
    ~DeferredReportFilePaused();
    DeferredReportFilePaused(const DeferredReportFilePaused&) = delete;
    DeferredReportFilePaused& operator=(const DeferredReportFilePaused&) = delete;

private:
    std::string saved_;
};

// The text the next start shows the reports with.
std::string DeferredReportText(const std::string& reports);

}  // namespace platform
