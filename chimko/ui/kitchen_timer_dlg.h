// CKitchenTimerDlg: the kitchen timer start dialog (template 153). The user
// picks or types a time ("minutes.seconds") and one of the three timers.
//
// Set the members, exec(); on acceptance timerKind and timeTenths hold the
// choice (timeTenths -1 when the text has no ".").
#pragma once

#include <QDialog>
#include <QString>

#include "chimko/actions/kitchen_timer.h"
#include "chimko/store/alarm_options.h"
#include "platform/prompt.h"

class QComboBox;
class QPushButton;

namespace chimko {

class CKitchenTimerDlg : public QDialog {
    Q_OBJECT
public:
    // prompt shows the refusal of an over-long or unconvertible time text.
    explicit CKitchenTimerDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);

    static constexpr int kTimeTextMaxBytes = 16;  // Shift-JIS bytes of the time text

    QString timeList;                  // the preset list (option kitchenTimes)
    int timerKind = kKitchenStandard;  // in: shown kind; out: chosen kind 0..2
    int timeTenths = 0;                // in: shown time; out: typed time, -1 = none
    QString timeText;                  // text of the time combo after acceptance

    // Fills the combos from the members; runs once, when the dialog is first shown.
    void OnInitDialog();

    void accept() override;

    QComboBox* TimeCombo() const { return time_; }
    QComboBox* KindCombo() const { return kind_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    platform::IPrompt* prompt_;
    bool initialised_ = false;
    QComboBox* time_ = nullptr;
    QComboBox* kind_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The menu command "キッチンタイマー(&K)": the dialog with the remembered kind and
// time and the options' presets; on acceptance the chosen timer is started
// (CKitchenTimers::StartFromDialog). Returns whether a timer started.
bool RunKitchenTimerCommand(CKitchenTimers& timers, const AlarmOptions& options, platform::IPrompt& prompt,
                            QWidget* parent);

}  // namespace chimko
