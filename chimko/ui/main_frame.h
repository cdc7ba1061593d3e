// CMainFrame: the fixed-size main window that holds the form view. It owns the
// menu bar, the program's own accelerators, the size-mode commands, the question
// before closing and the commands that concern the program as a whole. Its state
// lives in the document (sizeMode, sizeChangePending, confirmOnClose).
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>

#include "chimko/store/chimko_doc.h"
#include "platform/launch.h"

class QAction;

namespace chimko {

class CChimkoView;

// Menu command numbers.
enum FrameCommand : int {
    ID_REPORT_STANDARD = 32788,
    ID_REPORT_ALL_STANDARD = 32790,
    ID_REPORT_ALL_COMPACT = 32791,
    ID_REPORT_ENABLED_STANDARD = 32792,
    ID_REPORT_ENABLED_COMPACT = 32793,
    ID_REPORT_DEFAULT_STANDARD = 32794,
    ID_REPORT_DEFAULT_COMPACT = 32795,
    ID_ALARM_FILE_RELOAD = 32803,
    ID_ALARM_FILE_FORCE_WRITE = 32804,
    ID_ALARM_FILE_IMPORT = 32808,
    ID_ALARM_FILE_EXPORT = 32809,
    ID_MINI_SIZE = 32800,
    ID_COMPACT_SIZE = 32802,
    ID_OPEN_PROGRAM_FOLDER = 32776,
    ID_OPEN_PROGRAM_FOLDER_QUIT = 32796,
    ID_APP_EXIT = 57665,
    ID_SENDER_START = 32781,
    ID_SENDER_OPTIONS = 32784,
    ID_SENDER_FROM = 32785,
    ID_SENDER_MAIN_ADDRESSES = 32782,
    ID_SENDER_GROUP_ADDRESSES = 32783,
    ID_KITCHEN_TIMER = 32810,
    ID_OPTIONS = 32771,
    ID_TOOL_SETTINGS = 32805,
    ID_NOTIFY_DESTINATIONS = 32806,
    ID_KITCHEN_SETTING = 32797,
    ID_NEW_SETTING = 32773,
    ID_APP_ABOUT = 57664,
    ID_SUPPORT_PAGE = 32780,
};

// The seven pieces of the question asked before the window closes.
extern const char kCloseQuestion[];

// The size toggles: the mode the window goes to from `mode`.
int MiniToggled(int mode);     // normal and compact -> mini, mini -> normal
int CompactToggled(int mode);  // normal and mini -> compact, compact -> normal

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 444;
    static constexpr int kHeight = 407;

    explicit CMainFrame(CChimkoDoc& doc);
    CChimkoView* View() { return view_; }
    CChimkoDoc& Document() { return doc_; }

    // Runs a menu command by number (the menu, the accelerators and tests).
    void OnCommand(int id);
    QAction* Action(int id) const;

    // Mail-sender items are enabled only while useMailSender is 1.
    void UpdateCommandStates();

    // Size toggles: set the document's members; the view applies them on its tick.
    void OnMiniSize();
    void OnCompactSize();

    // Exit without the question (also used by "open the folder and quit").
    void PostCloseWithoutQuestion();

    // Stand-ins for tests: the shell and the state of the Shift keys.
    void SetShellOpener(platform::IShellOpener* shell) { shell_ = shell; }
    platform::IShellOpener& Shell() { return *shell_; }
    void SetModifierSource(std::function<Qt::KeyboardModifiers()> source) { modifiers_ = std::move(source); }

    // Address of the support page (the CHIMKO_SUPPORT_URL build setting).
    static const char* SupportPageAddress();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int id, const QString& text);
    void StartMailSender(const char* params, platform::ShowMode show);
    void WriteReport(int filter, int layout);

    CChimkoDoc& doc_;
    CChimkoView* view_;
    std::map<int, QAction*> actions_;
    platform::IShellOpener* shell_;
    std::function<Qt::KeyboardModifiers()> modifiers_;
};

}  // namespace chimko
