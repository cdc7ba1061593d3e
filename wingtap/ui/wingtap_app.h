// CWingtapApp: start-up of the mail sender and the exit path shared by the
// close button, the menu, signals and the end of the desktop session.
//
// Start: the document (program folder = the executable's folder, options,
// sender settings, command line, "log" and "keep" folders), the main window
// and the form, whose start-up runs the command-line requests on its timer.
// End: the form stores the window position, then the document writes the
// sender settings and the options files (every normal end, changed or not).
// An end that nobody watches (/quit, a signal) reports a failed write on
// standard error and at the next start instead of waiting at a box. A run
// started with "/sendon /quit" (the mail a bell hands over) is such a run from
// its start: whatever it has to say is reported, never asked, and the report
// of an earlier run waits for the next start with a person.
#pragma once

#include <memory>
#include <string>

#include "platform/qt/qt_prompt.h"
#include "wingtap/store/wingtap_doc.h"

class QApplication;

namespace wingtap {

class CMainFrame;

class CWingtapApp {
public:
    CWingtapApp();
    ~CWingtapApp();

    // Creates the document from the executable's path and the command-line
    // text (the arguments after the program name), the frame and the form,
    // and shows the window (minimised when the starting program asked for it
    // through platform::StartupShowMode).
    void InitInstance(const std::string& exePath, const std::string& commandLine);
    // Runs the event loop, then the exit writes. Returns the exit status.
    int Run(QApplication& app);
    // The exit writes: the window position into the options, the frame
    // closed down, then both files. Safe to call once more (does nothing).
    void ExitInstance();

    CWingtapDoc* Document() { return doc_.get(); }
    CMainFrame* Frame() { return frame_.get(); }

private:
    // Messages of an exit that nobody watched, for the next start.
    std::string ExitReportPath() const;

    platform::QtPrompt prompt_;
    // Started to send and end by itself ("/sendon /quit"): unattended from
    // the start, so that no message waits at a box.
    bool unattendedRun_ = false;
    std::unique_ptr<CWingtapDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace wingtap
