// COptionDlg: the options dialog (template 130, shown as "オプション"). It edits
// most of the program-wide options: the day start hour and display options,
// the default sounds with their previews, the message display times, the mail
// sender's use and folder, the kitchen timer options and the alarm file path.
// What it decides lives in chimko/actions/option_logic.h; this class is the
// window over it.
//
// Use: LoadFrom(options), exec(); on Accepted SaveTo(options). OK checks the
// values (ranges, lengths, the mail sender's presence) and stays open while a
// check fails; Cancel and Esc leave the members as they were loaded.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <string>

#include "chimko/actions/option_logic.h"
#include "chimko/store/alarm_options.h"

class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace chimko {
class CSoundPlayer;

class COptionDlg : public QDialog {
    Q_OBJECT
public:
    // programFolder, dataFolder: file-system paths ending with '/'; a relative
    // mail sender folder is taken against the program folder, the members'
    // other relative paths against the data folder (see CChimkoDoc::DataFolder).
    // player: the previews' player (none: the play buttons do nothing).
    // Messages go through prompt.
    COptionDlg(platform::IPrompt& prompt, std::string programFolder, std::string dataFolder,
               CSoundPlayer* player, QWidget* parent = nullptr);

    // The dialog's values; what OK took over once it is accepted.
    OptionMembers members;

    void LoadFrom(const AlarmOptions& options) { members = MembersFromOptions(options); }
    void SaveTo(AlarmOptions& options) const { MembersToOptions(members, options); }

    // Runs the dialog modally on the options: true and the dialog's fields
    // copied back on OK, false and nothing changed otherwise.
    static bool Edit(QWidget* parent, AlarmOptions& options, platform::IPrompt& prompt,
                     const std::string& programFolder, const std::string& dataFolder, CSoundPlayer& player);

    // OK: the values with their checks, then the mail sender's presence.
    void accept() override;

    // The buttons.
    void OnPlay(OptionSound which);
    void OnStop();
    void OnBrowseMailSender();
    void OnBrowseAlarmFile();
    // A file dropped onto a sound edit (a file-system path).
    void OnDropSound(OptionSound which, const QString& path);

    // --- for the tests ---
    QWidget* Control(OptionCtl id) const;
    template <class W>
    W* Ctl(OptionCtl id) const {
        return qobject_cast<W*>(Control(id));
    }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    // The members in the controls.
    void ShowMembers();
    // The controls' values into the members with the checks; false (a message
    // shown, the edit focused) when one fails, the members then unchanged.
    bool TakeValues();
    // The Shift-JIS text a sound edit names now (its member while unchanged).
    std::optional<std::string> SoundText(OptionSound which) const;
    QLineEdit* SoundEdit(OptionSound which) const;

    platform::IPrompt& prompt_;
    std::string programFolder_;
    std::string dataFolder_;
    CSoundPlayer* player_;
    bool initialised_ = false;
    std::map<OptionCtl, QWidget*> controls_;
    // What each edit showed when the members were last shown: an edit that
    // still shows it keeps its member's bytes.
    std::map<const QLineEdit*, QString> shown_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace chimko
