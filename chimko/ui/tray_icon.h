// CChimkoTray: Chimko's icon in the desktop's tray (where the desktop has one).
// Its tool tip shows the next bell and the running kitchen timers (it changes
// when they do, not with every second of the countdown, so an idle program
// sends the tray nothing); its menu shows or hides the main window,
// opens the kitchen timer and the options, and ends the program through the
// main window's normal exit path.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace chimko {

class CMainFrame;

class CChimkoDoc;
class CDueQueue;

// The tool tip's line about the next bell: "次のアラーム 12/14(月) 12:00 T08 昼休み"
// from the first row of the execution schedule, or that none is scheduled.
QString NextBellLine(const CDueQueue& queue);
// The tool tip: "Chimko", the next bell's line, then one line per running kitchen timer.
QString TrayToolTip(const QString& nextBell, const std::vector<QString>& runningKitchenTexts);

// Waits for a tray that is not there yet (at login the panel and an
// autostarted Chimko start together, in either order): asks again after
// 250 ms, then after twice as long each time, up to kLongestWaitMs, and from
// then on at that pace until a tray is there; then runs onTray once and stops.
class CTrayWaiter : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstWaitMs = 250;
    static constexpr int kLongestWaitMs = 4000;

    // available: whether a tray is there (CChimkoTray::Available outside tests).
    CTrayWaiter(std::function<bool()> available, std::function<void()> onTray, QObject* parent = nullptr);
    bool Waiting() const { return timer_.isActive(); }

private:
    void Ask();

    std::function<bool()> available_;
    std::function<void()> onTray_;
    QTimer timer_;
    int waitMs_ = kFirstWaitMs;
};

class CChimkoTray : public QObject {
    Q_OBJECT
public:
    // Whether the desktop shows tray icons at all.
    static bool Available();

    explicit CChimkoTray(CMainFrame& frame);
    ~CChimkoTray() override;

    QMenu& Menu() { return menu_; }
    QAction* ShowHideAction() const { return showHide_; }
    QAction* QuitAction() const { return quit_; }
    QString ToolTip() const { return toolTip_; }

    // Brings the tool tip up to date (every clock tick; set only when it changed).
    void UpdateToolTip();
    // Hides a shown main window, or shows a hidden or minimised one in front.
    void ToggleWindow();

private:
    CMainFrame& frame_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QAction* showHide_ = nullptr;
    QAction* kitchen_ = nullptr;
    QAction* options_ = nullptr;
    QAction* quit_ = nullptr;
    QString toolTip_;
};

}  // namespace chimko
