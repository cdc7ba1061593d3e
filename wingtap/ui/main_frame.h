// CMainFrame: Wingtap's fixed-size main window around the send form. It owns
// the menu and the commands that concern the program as a whole: the options
// and sender settings dialogs, editing the address books, the log and kept
// copy viewers, the data folder, the support page and the version box.
// Closing asks first only while a send runs; then the send is stopped before
// its next mail and the window closes once the mail in progress has ended.
// When it is made, it shows what the document's loads found.
#pragma once

#include <QMainWindow>
#include <map>
#include <string>

#include "platform/launch.h"
#include "platform/prompt_texts.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/store/wingtap_doc.h"
#include "wingtap/ui/commands.h"

class QAction;

namespace platform {
class IPrompt;
}

namespace wingtap {

class CWingtapView;

inline constexpr const auto& kExploreFailedText = platform::kFolderOpenFailedText;
extern const char kCloseDuringSendText[];  // the question before closing during a send

// "無題 - Wingtap".
QString FrameCaption();

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CWingtapDoc& doc, platform::IPrompt& prompt);
    ~CMainFrame() override;

    CWingtapView* View() const { return view_; }
    CWingtapDoc& Document() { return doc_; }

    // Runs a command by number: the menu, the form's buttons and the start modes.
    void OnCommand(WingtapCommand id);
    QAction* Action(WingtapCommand id) const;

    // Stand-in for tests: the shell.
    void SetShellOpener(platform::IShellOpener* shell);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, WingtapCommand id, const QString& text);
    void OnOptions();
    void OnSenderSettings();
    void OnEditMainBook();
    void OnEditGroupBook();
    void OnViewRecord(bool log);
    void OnOpenDataFolder();
    void OnSupportPage();
    void OnAbout();
    // The dialog of a command that a start switch may run has closed.
    void EndStartStep(StartMode mode);

    CWingtapDoc& doc_;
    platform::IPrompt& prompt_;
    CWingtapView* view_;
    platform::IShellOpener* shell_;
    std::map<WingtapCommand, QAction*> actions_;
    bool closing_ = false;
};

}  // namespace wingtap
