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
#include <string>
#include <vector>

namespace chimko {

class CMainFrame;

class CChimkoDoc;

// The tool tip's line about the next bell: "次のアラーム 12/14(月) 12:00 T08 昼休み"
// from the first row of the execution schedule, or that none is scheduled.
QString NextBellLine(const CChimkoDoc& doc);
// The tool tip: "Chimko", the next bell's line, then one line per running kitchen timer.
QString TrayToolTip(const QString& nextBell, const std::vector<QString>& runningKitchenTexts);

class CChimkoTray : public QObject {
    Q_OBJECT
public:
    // Whether the desktop shows tray icons at all.
    static bool Available();

    explicit CChimkoTray(CMainFrame& frame);
    ~CChimkoTray() override;

    QMenu& Menu() { return menu_; }
    QAction* ShowHideAction() const { return showHide_; }
    QAction* KitchenTimerAction() const { return kitchen_; }
    QAction* OptionsAction() const { return options_; }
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
