// CToolSetDlg: the tool settings dialog (template 158, "ツール設定"). It edits
// the shutdown tool the shutdown action starts: its executable and its
// parameters, as the Shift-JIS texts of the option fields shutdownToolPath
// (at most 255 bytes) and shutdownToolParams (at most 63 bytes).
//
// Use: set toolPath and toolParams, exec(); on Accepted they hold the texts to
// store. OK refuses a text too long for its field and stays open; Cancel and
// Esc leave both as they were given.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "chimko/store/alarm_options.h"

class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace chimko {

class CToolSetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t kPathMaxBytes = sizeof(AlarmOptions::shutdownToolPath) - 1;      // 255
    static constexpr size_t kParamsMaxBytes = sizeof(AlarmOptions::shutdownToolParams) - 1;  // 63

    explicit CToolSetDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);

    // Shift-JIS texts: in, and out on OK.
    std::string toolPath;
    std::string toolParams;

    // Runs the dialog modally on the two texts: true and both replaced on OK,
    // false and nothing changed otherwise.
    static bool Edit(QWidget* parent, std::string& toolPath, std::string& toolParams,
                     platform::IPrompt& prompt);

    void accept() override;
    // "参照": the executable chosen in a file chooser becomes the path.
    void OnBrowse();

    // Controls, for the tests.
    QLineEdit* PathEdit() const { return pathEdit_; }
    QLineEdit* ParamsEdit() const { return paramsEdit_; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMembers();
    bool TakeValues();

    platform::IPrompt& prompt_;
    bool initialised_ = false;
    QLineEdit* pathEdit_ = nullptr;
    QLineEdit* paramsEdit_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    // What the edits showed: an edit that still shows it keeps its text's bytes.
    QString shownPath_, shownParams_;
};

}  // namespace chimko
