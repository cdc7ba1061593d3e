// CMainFrame: the fixed-size main window that holds the form view. It owns the
// menu bar, the program's own accelerators, the size-mode commands, the question
// before closing and the commands that concern the program as a whole. Its
// state (the size mode, the question before closing) is the view's FrameState.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>

#include "chimko/store/chimko_doc.h"
#include "chimko/store/commands.h"
#include "platform/autostart.h"
#include "platform/launch.h"
#include "platform/prompt.h"

class QAction;

namespace chimko {

class CChimkoView;
class CDesktopNotifier;

// The seven pieces of the question asked before the window closes.
extern const char kCloseQuestion[];

// The file name of Chimko's login autostart entry, and the entry for the
// executable at a path (started with "--minimized").
extern const char kChimkoAutostartFile[];
platform::AutostartEntry ChimkoAutostartEntry(const std::string& executable);

// The settings menu's check item of the option "also notify the desktop".
extern const char kDesktopNotificationsCaption[];

// The size toggles: the mode the window goes to from `mode`.
int MiniToggled(int mode);     // normal and compact -> mini, mini -> normal
int CompactToggled(int mode);  // normal and mini -> compact, compact -> normal

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 444;
    static constexpr int kHeight = 407;

    // prompt shows the frame's and the view's questions and messages.
    CMainFrame(CChimkoDoc& doc, platform::IPrompt& prompt);
    CChimkoView* View() { return view_; }
    CChimkoDoc& Document() { return doc_; }

    // Runs a menu command by number (the menu, the accelerators and tests).
    void OnCommand(FrameCommand id);
    QAction* Action(FrameCommand id) const;

    // Mail-sender items are enabled only while useMailSender is 1.
    void UpdateCommandStates();

    // Size toggles: set the view's frame state; the view applies it on its tick.
    void OnMiniSize();
    void OnCompactSize();

    // Exit without the question (also used by "open the folder and quit").
    void PostCloseWithoutQuestion();

    // Stand-ins for tests: the shell and the state of the Shift keys.
    void SetShellOpener(platform::IShellOpener* shell) { shell_ = shell; }
    void SetModifierSource(std::function<Qt::KeyboardModifiers()> source) { modifiers_ = std::move(source); }

    // The option "also notify the desktop": the notifier it switches (the
    // item is disabled without one), and the change itself, for the menu and
    // the start commands: the settings file is written first, and only when
    // that worked does the option change (else *error says why).
    void SetDesktopNotifier(CDesktopNotifier* notifier);
    bool SetDesktopNotifications(bool on, std::string* error);

    // Address of the support page (the CHIMKO_SUPPORT_URL build setting, through build_info.h),
    // which the support command opens where no user guide is installed (user_guide.h).
    static const char* SupportPageAddress();

signals:
    // The window accepted its close: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, FrameCommand id, const QString& text);
    void StartMailSender(const char* params, platform::ShowMode show);
    void WriteReport(int filter, int layout);
    void OpenSupportPage();
    void OnAutostart(bool on);
    void UpdateDesktopNotificationsItem();

    CChimkoDoc& doc_;
    platform::IPrompt& prompt_;
    CChimkoView* view_;
    std::map<FrameCommand, QAction*> actions_;
    platform::IShellOpener* shell_;
    std::function<Qt::KeyboardModifiers()> modifiers_;
    CDesktopNotifier* notifier_ = nullptr;
};

}  // namespace chimko
