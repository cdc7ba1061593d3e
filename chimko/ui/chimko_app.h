// CChimkoApp: start-up of the alarm program and the exit path shared by the
// close button, signals and the end of the desktop session.
#pragma once

#include <memory>

#include "chimko/store/chimko_doc.h"
#include "platform/qt/qt_prompt.h"

class QApplication;

namespace chimko {

class CChimkoTray;
class CTrayWaiter;
class CDesktopNotifier;
class CMainFrame;

class CChimkoApp {
public:
    CChimkoApp();
    ~CChimkoApp();
    // Creates the document, the frame and the view and shows the window.
    // Returns false when the program must end now (nothing is written then).
    bool InitInstance(const std::string& exePath);
    int Run(QApplication& app);
    // "--minimized" (the login autostart entry): the window starts minimised,
    // or hidden in the tray where there is one.
    void SetStartMinimized(bool on) { startMinimized_ = on; }

    CChimkoDoc* Document() { return doc_.get(); }
    CMainFrame* Frame() { return frame_.get(); }
    // The desktop's notifications (exists once InitInstance has made the window).

private:
    void InstallScreenshotHook();
    // Puts Chimko in the tray; closing the main window then ends the program.
    void AddTray();
    // AddTray now where the desktop has a tray, else once one comes.
    void AddTrayWhenThere();

    platform::QtPrompt prompt_;
    common::SystemClock clock_;
    std::unique_ptr<CChimkoDoc> doc_;
    // Outlives the frame, whose bells hold it.
    std::unique_ptr<CDesktopNotifier> notifier_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CChimkoTray> tray_;
    std::unique_ptr<CTrayWaiter> trayWaiter_;
    bool startMinimized_ = false;
};

}  // namespace chimko
