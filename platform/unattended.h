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

// The messages an earlier unattended exit kept in the report file at path
// (empty when there are none); the file is removed.
std::string TakeDeferredReport(const std::string& path);

// The text the next start shows the reports with.
std::string DeferredReportText(const std::string& reports);

}  // namespace platform
