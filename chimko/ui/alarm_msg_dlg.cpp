#include "chimko/ui/alarm_msg_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTextOption>
#include <QWindow>

#include "chimko/ui/dialog_font.h"
#include "platform/prompt.h"
#include "platform/prompt_texts.h"
#include "platform/qt/dialog_units.h"

namespace chimko {

namespace {

constexpr char kTemplateCaption[] = "確認メッセージ";
constexpr char kShownCaption[] = "アラームメッセージ";
constexpr int kCascadeStep = 32;

// Text of the stored form ("\r\n" line ends) as the edit shows it.
QString ForDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

CAlarmMsgDlg::CAlarmMsgDlg(platform::IPrompt& prompt, QWidget* parent)
    : QDialog(parent,
              // A caption but no system menu, so no close box; on top of other windows.
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      prompt_(prompt) {
    setWindowTitle(QString::fromUtf8(kTemplateCaption));
    CreateControls();
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CAlarmMsgDlg::OnTimer);
}

CAlarmMsgDlg::~CAlarmMsgDlg() { StopTimer(); }

void CAlarmMsgDlg::CreateControls() {
    platform::DialogTemplate t(this, ChimkoDialogFont(), 275, 101);

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 218, 7, 50, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    // The target of the Esc key.
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 7, 80, 50, 14);
    cancel_->setAutoDefault(false);
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    message_ = t.Place(new QTextEdit(this), 7, 25, 261, 52);
    message_->setReadOnly(true);
    message_->setAcceptRichText(false);
    message_->setObjectName(QStringLiteral("message"));
    QTextOption centred = message_->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    message_->document()->setDefaultTextOption(centred);

    seconds_ = t.Place(new QLineEdit(this), 239, 80, 20, 14);
    seconds_->setAlignment(Qt::AlignCenter);
    // Only the countdown writes it.
    seconds_->setReadOnly(true);
    seconds_->setObjectName(QStringLiteral("seconds"));

    before_ = t.Place(new QLabel(QStringLiteral("自動的に閉じるまであと"), this), 165, 86, 70, 8);
    after_ = t.Place(new QLabel(QStringLiteral("秒"), this), 260, 86, 8, 8);

    ordinary_ = t.Place(new QPushButton(QStringLiteral("Button1"), this), 61, 80, 50, 14);
    ordinary_->setAutoDefault(false);
    ordinary_->hide();
    connect(ordinary_, &QPushButton::clicked, this, &CAlarmMsgDlg::DropStayOnTop);

    // A font whose line is taller than the template's gets room for its texts.
    t.FitToText();
}

QPoint CAlarmMsgDlg::CascadePosition(const QRect& workArea, const QSize& window, int index) {
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    const int x = (right - window.width()) / 2;
    const int y = (bottom - window.height()) / 2;
    const int column = index % 3;
    const int row = index / 3;
    return {x + (column - 1) * kCascadeStep, y + (row - 1) * kCascadeStep};
}

void CAlarmMsgDlg::showEvent(QShowEvent* event) {
    // The default handling first: it centres a dialog that was not moved.
    QDialog::showEvent(event);
    if (event->spontaneous() || initialised_) return;
    initialised_ = true;
    OnInitDialog();
    OnShown();
}

void CAlarmMsgDlg::OnInitDialog() {
    ShowMembers();
    timerRunning = 0;
    if (secondsLeft > 0) {
        timer_.start();
        if (timer_.isActive()) {
            timerRunning = 1;
        } else {
            prompt_.Show(platform::kTimerStartFailedText, platform::PromptButtons::Ok,
                         platform::PromptIcon::Information);
        }
    }
    // No control takes the keyboard focus: the window itself holds it, so Enter
    // still reaches the default button and Tab moves into the controls.
    setFocus(Qt::OtherFocusReason);
}

void CAlarmMsgDlg::OnShown() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) move(CascadePosition(screen->availableGeometry(), frameGeometry().size(), cascadeIndex));
    setWindowTitle(QString::fromUtf8(kShownCaption));
    if (secondsLeft <= 0) seconds_->setEnabled(false);
    // Besides staying on top, ask the desktop to draw the user's attention.
    QApplication::alert(this);
}

void CAlarmMsgDlg::ShowMembers() {
    const QString text = ForDisplay(messageText);
    // Renewed only when it changed, so a tick keeps the reader's scroll position.
    if (message_->toPlainText() != text) message_->setPlainText(text);
    seconds_->setText(QString::number(secondsLeft));
}

void CAlarmMsgDlg::OnTimer() {
    if (!timerRunning) return;
    --secondsLeft;
    ShowMembers();
    if (secondsLeft <= 0) reject();
}

void CAlarmMsgDlg::DropStayOnTop() {
    const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowStaysOnTopHint;
    if (QWindow* window = windowHandle()) {
        // Changed on the native window in place: setWindowFlags() would hide
        // the window and so end its modal run.
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void CAlarmMsgDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QApplication::beep();
        DropStayOnTop();
    }
    QDialog::mouseDoubleClickEvent(event);
}

void CAlarmMsgDlg::StopTimer() {
    if (timerRunning == 1) {
        timer_.stop();
        timerRunning = 0;
    }
}

void CAlarmMsgDlg::done(int result) {
    StopTimer();
    initialised_ = false;
    QDialog::done(result);
}

}  // namespace chimko
