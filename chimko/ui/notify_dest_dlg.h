// CNotifyDestDlg: the notification destination dialog (dialog 159). Edits the
// options' notifyPort, notifyTitle and the four registered computer names
// notifyComputers[0..3]. OK checks and takes the values over (a non-number port,
// a text longer than its field or a character Shift-JIS cannot hold keeps the
// dialog open); Cancel changes nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>

#include "chimko/store/alarm_options.h"

class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace chimko {

class CNotifyDestDlg : public QDialog {
    Q_OBJECT
public:
    // Field limits in Shift-JIS bytes (the fields' sizes less the terminator).
    static constexpr size_t kTitleMaxBytes = sizeof(AlarmOptions::notifyTitle) - 1;
    static constexpr size_t kNameMaxBytes = sizeof(AlarmOptions::notifyComputers[0]) - 1;

    // Check messages go through prompt.
    explicit CNotifyDestDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);

    // Fills the dialog from the options.
    void LoadFrom(const AlarmOptions& options);
    // Copies the five values into the options (after an accepted run). A text
    // the user did not change leaves its field byte for byte as it was.
    void SaveTo(AlarmOptions& options) const;

    // Runs the dialog modally on the options: true and the values copied back
    // on OK, false and nothing changed on Cancel.
    static bool Edit(QWidget* parent, AlarmOptions& options, platform::IPrompt& prompt);

    // Values of the dialog (Shift-JIS texts).
    int port = 0;
    std::string title;
    std::array<std::string, 4> names;

    // Controls, for the tests.
    QLineEdit* PortEdit() const { return portEdit_; }
    QLineEdit* TitleEdit() const { return titleEdit_; }
    QLineEdit* NameEdit(int i) const { return nameEdits_[i]; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // OK: takes the controls' values over with their checks; stays open when a
    // check fails.
    void accept() override;

private:
    void CreateControls();
    bool TakeValues();

    platform::IPrompt& prompt_;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    std::array<QLineEdit*, 4> nameEdits_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    // What the edits showed after LoadFrom: an unchanged edit keeps its value.
    QString shownPort_, shownTitle_;
    std::array<QString, 4> shownNames_;
};

}  // namespace chimko
