// The alarm message window: cascade positions, countdown to Cancel, OK and
// Enter accept, Esc rejects, a window without countdown, the stay-on-top flag
// and its removal by a double-click, no focused control at start.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>
#include <QtTest>
#include <cstdlib>

#include "chimko/ui/alarm_msg_dlg.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"

using chimko::CAlarmMsgDlg;

namespace {

// Creates alarm message windows, sets the public fields a case needs before show or exec, and
// checks what appears and how the window ends. Countdown ticks come from direct OnTimer calls, or
// from the real timer when the window runs modally. Modal runs are steered by single-shot timers,
// with a late done(42) that turns a hang into a wrong result. StaysOnTop and Ordinary read the
// window flags for the tests. The sample text has three line breaks and so shows as four lines,
// the first one empty.
const QString kText = QStringLiteral(
    "\r\nお時間ですょ ・・・ 設定番号:07 2024/03/05(火)  26:30\r\n朝の会議\r\n・・・ 資料を持って行く "
    "・・・");

// Asks the widget and its native window, since each holds its own flags. Without a native window
// the result is false, and so is that of Ordinary, which means the two are not opposites.
bool StaysOnTop(const QWidget& w) {
    const bool widgetFlag = w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    const bool nativeFlag = w.windowHandle() && w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    return widgetFlag && nativeFlag;
}

bool Ordinary(const QWidget& w) {
    return !w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && w.windowHandle() &&
           !w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace

class AlarmMsgDlgTest : public QObject {
    Q_OBJECT
    FakePrompt prompt;

private slots:
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11)); }

    void cascadePosition_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("pos");
        const QRect full(0, 0, 1920, 1040);
        const QSize w(420, 190);
        // Centre (1920 - 420) / 2 = 750, (1040 - 190) / 2 = 425.
        QTest::newRow("0 up left") << full << w << 0 << QPoint(718, 393);
        // The expected values follow a grid of three by three with steps of 32 pixels: column
        // index % 3, row index / 3. Index 1 is column 1, row 0, so x stays 750 and y is 425 - 32 =
        // 393.
        QTest::newRow("1 up") << full << w << 1 << QPoint(750, 393);
        QTest::newRow("4 centre") << full << w << 4 << QPoint(750, 425);
        QTest::newRow("5 right") << full << w << 5 << QPoint(782, 425);
        QTest::newRow("6 down left") << full << w << 6 << QPoint(718, 457);
        QTest::newRow("8 down right") << full << w << 8 << QPoint(782, 457);
        // Only the right and bottom edges count: right 1101, bottom 751.
        const QRect offset(100, 50, 1001, 701);
        // x is (1101 - 400) / 2 = 350 and y is (751 - 200) / 2 = 275, fractions dropped. Centring
        // within the area's own width would give 100 + 300 = 400 instead.
        QTest::newRow("offset area 4") << offset << QSize(400, 200) << 4 << QPoint(350, 275);
        QTest::newRow("offset area 2") << offset << QSize(400, 200) << 2 << QPoint(382, 243);
        // Larger than the area: the division truncates towards zero (-101 / 2 = -50).
        QTest::newRow("too wide") << QRect(0, 0, 300, 201) << QSize(401, 300) << 4 << QPoint(-50, -49);
    }
    void cascadePosition() {
        QFETCH(QRect, work);
        QFETCH(QSize, window);
        QFETCH(int, index);
        QFETCH(QPoint, pos);
        QCOMPARE(CAlarmMsgDlg::CascadePosition(work, window, index), pos);
    }

    void shownWindowTakesItsCascadePlaceAndCaption() {
        CAlarmMsgDlg dlg(prompt);
        // The caption differs until the window is shown, so the comparison after show proves that
        // showing replaced it.
        QCOMPARE(dlg.windowTitle(), QStringLiteral("確認メッセージ"));
        QVERIFY(!dlg.parentWidget());
        dlg.messageText = kText;
        dlg.secondsLeft = 600;
        dlg.cascadeIndex = 8;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("アラームメッセージ"));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // pos() is the corner of the window frame, so the size must include the frame as well;
        // size() alone would leave out the decoration and shift the centre.
        QCOMPARE(dlg.pos(), CAlarmMsgDlg::CascadePosition(work, dlg.frameGeometry().size(), 8));
        QVERIFY(StaysOnTop(dlg));
        // No close box: a title without the system menu.
        QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // The text with its four lines, and the seconds.
        QCOMPARE(dlg.MessageEdit()->toPlainText().split(u'\n').size(), 4);
        QVERIFY(dlg.MessageEdit()->toPlainText().contains(QStringLiteral("設定番号:07")));
        QVERIFY(dlg.MessageEdit()->isReadOnly());
        QCOMPARE(dlg.SecondsEdit()->text(), QStringLiteral("600"));
        QVERIFY(dlg.SecondsEdit()->isReadOnly());
        QVERIFY(dlg.SecondsEdit()->isEnabled());
        QCOMPARE(dlg.timerRunning, 1);
        QVERIFY(!dlg.CancelButton()->isVisible());
        QVERIFY(!dlg.OrdinaryButton()->isVisible());
        QVERIFY2(platform::ControlsWithClippedText(&dlg).isEmpty(),
                 qPrintable(platform::ControlsWithClippedText(&dlg).join(u'\n')));

        if (const char* dir = std::getenv("TEST_ARTIFACT_DIR"); dir && *dir) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QVERIFY(dlg.grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("alarm_msg_dlg.png")), "PNG"));
        }
        dlg.accept();
        QCOMPARE(dlg.timerRunning, 0);
        QVERIFY(!dlg.CountdownTimer().isActive());
    }

    void countdownClosesWithCancel() {
        CAlarmMsgDlg dlg(prompt);
        dlg.secondsLeft = 3;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.CountdownTimer().isActive());
        QCOMPARE(dlg.CountdownTimer().interval(), 1000);
        // No event loop runs between these direct calls, so the dialog's own one-second timer
        // cannot add a tick: 3 becomes 2, then 1, and the third call closes the window.
        dlg.OnTimer();
        dlg.OnTimer();
        QCOMPARE(dlg.secondsLeft, 1);
        QCOMPARE(dlg.SecondsEdit()->text(), QStringLiteral("1"));
        QVERIFY(dlg.isVisible());
        dlg.OnTimer();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.timerRunning, 0);
        QVERIFY(!dlg.CountdownTimer().isActive());
    }

    void realTimerEndsTheModalRunWithCancel() {
        CAlarmMsgDlg dlg(prompt);
        dlg.secondsLeft = 2;
        // A safety net so that a broken countdown fails instead of hanging.
        QTimer::singleShot(60000, &dlg, [&dlg] { dlg.done(42); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        // Two ticks take about 2000 ms. The limit of 1500 lies between one tick and two, so
        // closing after the first tick fails while slightly early timers pass.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dlg.secondsLeft, 0);
    }

    void withoutCountdownTheSecondsAreGreyedZero() {
        CAlarmMsgDlg dlg(prompt);
        dlg.secondsLeft = 0;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(!dlg.SecondsEdit()->isEnabled());
        QCOMPARE(dlg.SecondsEdit()->text(), QStringLiteral("0"));
        QCOMPARE(dlg.timerRunning, 0);
        QVERIFY(!dlg.CountdownTimer().isActive());
        dlg.OnTimer();  // a stray tick does nothing
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.secondsLeft, 0);
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, result);
        CAlarmMsgDlg dlg(prompt);
        dlg.messageText = kText;
        dlg.secondsLeft = 600;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // No control holds the keyboard focus; the key goes where the
        // application sends it.
        QWidget* focus = QApplication::focusWidget();
        // The class name of the unexpected focus holder becomes the failure text. The click below
        // then goes to the dialog itself when nothing has the focus.
        QVERIFY2(!focus || focus == &dlg, focus ? focus->metaObject()->className() : "");
        QTest::keyClick(focus ? focus : &dlg, Qt::Key(key));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), result);
    }

    void okButtonAccepts() {
        CAlarmMsgDlg dlg(prompt);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // QDialog presses its default button on Enter, so this property also matters for the Enter
        // rows of keys.
        QVERIFY(dlg.OkButton()->isDefault());
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void doubleClickMakesAnOrdinaryWindowAndKeepsTheRun() {
        CAlarmMsgDlg dlg(prompt);
        dlg.secondsLeft = 600;
        bool topBefore = false, ordinaryAfter = false, stillOpen = false;
        // Runs as soon as exec starts its event loop. Qt hides a window when setWindowFlags
        // changes it, and hiding a QDialog ends exec, so the flag change must not end the run
        // before accept does. A failed check here leaves just the lambda, and the 60 second timer
        // then ends the run with 42.
        QTimer::singleShot(0, &dlg, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            topBefore = StaysOnTop(dlg);
            // The top-left corner lies outside every control.
            QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(3, 3));
            // Gives events queued by the flag change time to arrive before the state is recorded.
            QTest::qWait(50);
            ordinaryAfter = Ordinary(dlg);
            stillOpen = dlg.isVisible();
            dlg.accept();
        });
        QTimer::singleShot(60000, &dlg, [&dlg] { dlg.done(42); });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(topBefore);
        QVERIFY(ordinaryAfter);
        QVERIFY(stillOpen);
    }

    void hiddenButtonMakesAnOrdinaryWindow() {
        CAlarmMsgDlg dlg(prompt);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QPoint pos = dlg.pos();
        const QSize size = dlg.size();
        QVERIFY(StaysOnTop(dlg));
        // click() works on a hidden button as long as it is enabled. Position and size were saved
        // before, because changing the flags may recreate the native window.
        dlg.OrdinaryButton()->click();
        QVERIFY(Ordinary(dlg));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.pos(), pos);
        QCOMPARE(dlg.size(), size);
    }
};

// Supplies main with a QApplication. The .moc include below is needed because a class with
// Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(AlarmMsgDlgTest)
#include "alarm_msg_dlg_test.moc"
