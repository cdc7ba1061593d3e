// CMailOptionDlg: the options dialog (dialog 133, "オプション"). Edits the
// start folder of the body text chooser, that of the attachment chooser and
// the text editor's path. The three buttons choose them: the two folders
// through a file chooser whose offered name "(現在開いているフォルダを選択)"
// stands for the folder that is open in it, the editor as a file. OK checks
// and takes the values over; Cancel changes nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>

#include "wingtap/store/mail_options.h"

class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace wingtap {

// The name the folder choosers offer; the chosen path without it is the folder.
inline constexpr char kCurrentFolderName[] = "(現在開いているフォルダを選択)";

// The folder a folder chooser's answer stands for (ending in "/"): the path
// without kCurrentFolderName, or the folder of a file the user picked instead.
std::string FolderOfChooserAnswer(const std::string& chosen);

class CMailOptionDlg : public QDialog {
    Q_OBJECT
public:
    enum Field { kBodyFolder, kAttachFolder, kEditorPath, kFieldCount };
    static constexpr size_t kMaxBytes = 255;

    // dataFolder (filesystem path ending in "/") is where the folder
    // choosers start; messages and choosers go through prompt.
    CMailOptionDlg(platform::IPrompt& prompt, std::string dataFolder, QWidget* parent = nullptr);

    void LoadFrom(const MailOptions& options);
    // Copies the three values back; an unchanged edit keeps its bytes.
    void SaveTo(MailOptions& options) const;

    static bool Edit(QWidget* parent, MailOptions& options, const std::string& dataFolder,
                     platform::IPrompt& prompt);

    QLineEdit* FieldEdit(Field f) const { return edits_[f]; }
    QPushButton* ChooseButton(Field f) const { return choose_[f]; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void accept() override;

    // The chooser buttons (1032, 1034, 1030).
    void OnChooseBodyFolder();
    void OnChooseAttachFolder();
    void OnChooseEditor();

private:
    void CreateControls();
    bool TakeValues();
    void ChooseFolder(Field f, const char* title);

    platform::IPrompt& prompt_;
    std::string dataFolder_;
    std::array<QLineEdit*, kFieldCount> edits_{};
    std::array<QPushButton*, kFieldCount> choose_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::array<std::string, kFieldCount> values_;  // Shift-JIS
    std::array<QString, kFieldCount> shown_;
};

}  // namespace wingtap
