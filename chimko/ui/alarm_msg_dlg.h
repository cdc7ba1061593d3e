// CAlarmMsgDlg: the alarm message window (template 134). A modal window with
// the bell's text that stays on top, sits near the centre of the work area at
// one of nine cascade positions, and may close itself (Cancel) after a
// countdown of seconds. OK (button or Enter) accepts; Esc and the end of the
// countdown reject. A double-click on the window outside its controls makes it
// an ordinary window again.
//
// Construct it without a parent (it may open while another message window is
// open and then stacks above it), set the members, then exec(). A countdown
// timer that cannot be started is reported through the prompt.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace chimko {

class CAlarmMsgDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAlarmMsgDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);
    ~CAlarmMsgDlg() override;

    // Set before the window is shown.
    QString messageText;   // shown in edit 1040; lines end with "\r\n" or "\n"
    int secondsLeft = 0;   // shown in edit 1041; 0 = the window never closes itself
    int cascadeIndex = 0;  // 0 to 8: position in the 3 x 3 cascade
    // 1 while the one-second countdown timer runs.
    int timerRunning = 0;

    // Top-left corner of a window of size `window` at cascade position `index`
    // on a work area: the centre by x = (right - w) / 2, y = (bottom - h) / 2
    // (right and bottom exclusive, left and top not used, truncating division),
    // moved by ((index % 3) - 1) * 32 and ((index / 3) - 1) * 32.
    static QPoint CascadePosition(const QRect& workArea, const QSize& window, int index);

    // One tick of the countdown: secondsLeft goes down by one and is shown;
    // at 0 or less the window closes with Cancel. Called by the timer.
    void OnTimer();

    // Makes the window an ordinary window that is no longer on top, without
    // moving or sizing it (what the hidden button 1001 does).
    void DropStayOnTop();

    // Controls, for the tests.
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* OrdinaryButton() const { return ordinary_; }
    QTextEdit* MessageEdit() const { return message_; }
    QLineEdit* SecondsEdit() const { return seconds_; }
    const QTimer& CountdownTimer() const { return timer_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    void OnShown();
    void ShowMembers();
    void StopTimer();

    platform::IPrompt& prompt_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTextEdit* message_ = nullptr;
    QLineEdit* seconds_ = nullptr;
    QLabel* before_ = nullptr;
    QLabel* after_ = nullptr;
    QPushButton* ordinary_ = nullptr;
    QTimer timer_;
    bool initialised_ = false;
};

}  // namespace chimko
