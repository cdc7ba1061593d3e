// The kitchen timer start dialog: presets and the remembered choice at start,
// typed times and kinds on acceptance, Cancel and an over-long time text that
// change nothing, and the menu command that starts the chosen timer.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <functional>

#include "chimko/ui/kitchen_timer_dlg.h"
#include "common/fixed_text.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"

using chimko::CKitchenTimerDlg;

namespace {

// Times are separated by " / ". Each one becomes a list item padded on the left to six characters,
// so "1.00" is listed as "  1.00" and "10.00" as " 10.00".
const QString kPresets = QStringLiteral("1.00 / 2.00 / 3.00 / 5.00 / 10.00 / 15.00 / 30.00");

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

class FakeTimerView : public chimko::IKitchenTimerView {
public:
    // Counts starts only. StopTicker leaves it alone, so a value still at 1 after a cancelled
    // second run shows that nothing was started again.
    int started = 0;
    // The comma operator counts the call and then yields true, so the timers believe their ticker
    // is running although nothing ticks.
    bool StartTicker(int) override { return ++started, true; }
    void StopTicker(int) override {}
};

// Runs action on the modal dialog once it is open; bounded in time.
void OnModalDialog(std::function<void(CKitchenTimerDlg*)> action) {
    // The timer lives on the heap without a parent because this function returns before the modal
    // dialog opens. The callback disposes of it.
    auto* poll = new QTimer;
    // Shared because the callback outlives this function and is copied into the connection.
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action] {
        // The cast also gives null for a modal widget of another type, so polling goes on until
        // the right dialog is active.
        auto* dlg = qobject_cast<CKitchenTimerDlg*>(QApplication::activeModalWidget());
        // Past 20000 ms a missing dialog no longer returns early: the timer is stopped and the
        // action is skipped.
        if (dlg == nullptr && deadline->elapsed() < 20000) return;
        // Stopped before the action, which may run events of its own; a further timeout would
        // otherwise run the action twice.
        poll->stop();
        // Deferred, since this code runs inside a signal of the very timer being deleted.
        poll->deleteLater();
        if (dlg) action(dlg);
    });
    poll->start(10);
}

}  // namespace

class KitchenTimerDlgTest : public QObject {
    Q_OBJECT

private slots:
    void startShowsPresetsAndTheRememberedChoice() {
        FakePrompt prompt;
        CKitchenTimerDlg dlg(prompt);
        dlg.timeList = kPresets;
        // Kind numbers differ from combo positions: kind 2 is item 0, kind 0 is item 1 and kind 1
        // is item 2.
        dlg.timerKind = 1;
        // Tenths of a second: 2100 is 210 seconds, shown as 3.30, that is 3 minutes 30 seconds.
        dlg.timeTenths = 2100;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));

        QCOMPARE(dlg.windowTitle(), QStringLiteral("キッチンタイマー動作準備"));
        QCOMPARE(Items(dlg.TimeCombo()),
                 (QStringList{QStringLiteral("  1.00"), QStringLiteral("  2.00"), QStringLiteral("  3.00"),
                              QStringLiteral("  5.00"), QStringLiteral(" 10.00"), QStringLiteral(" 15.00"),
                              QStringLiteral(" 30.00")}));
        // A remembered time need not be a preset, and it is padded to five characters, not to the
        // six of the list items.
        QCOMPARE(dlg.TimeCombo()->currentText(), QStringLiteral(" 3.30"));
        QCOMPARE(Items(dlg.KindCombo()),
                 (QStringList{QStringLiteral("台所標準タイマー"), QStringLiteral("本鈴イベントタイマー"),
                              QStringLiteral("予鈴イベントタイマー")}));
        QCOMPARE(dlg.KindCombo()->currentText(), QStringLiteral("予鈴イベントタイマー"));
        QVERIFY(dlg.StartButton()->isDefault());
        QCOMPARE(dlg.StartButton()->text(), QStringLiteral("タイマー・スタート"));
        QCOMPARE(dlg.CancelButton()->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        QVERIFY2(platform::ControlsWithClippedText(&dlg).isEmpty(),
                 qPrintable(platform::ControlsWithClippedText(&dlg).join(u'\n')));

        // The picture is written only when the variable is set and not empty, so an ordinary run
        // leaves no files behind.
        if (const char* dir = std::getenv("TEST_ARTIFACT_DIR"); dir && *dir) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            dlg.grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("kitchen_timer_dlg.png")));
        }
    }

    void startWithoutARememberedTime() {
        FakePrompt prompt;
        CKitchenTimerDlg dlg(prompt);
        dlg.timeList = kPresets;
        dlg.timerKind = 2;
        // Zero stands for no remembered time, and the field then stays empty instead of showing
        // 0.00.
        dlg.timeTenths = 0;
        // Called directly, this fills the controls without the dialog being shown.
        dlg.OnInitDialog();
        QCOMPARE(dlg.TimeCombo()->currentText(), QString());
        QCOMPARE(dlg.KindCombo()->currentText(), QStringLiteral("台所標準タイマー"));
    }

    void typedTimeIsAccepted_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kindIndex");  // item of the kind combo chosen
        QTest::addColumn<int>("tenths");
        QTest::addColumn<int>("kind");
        QTest::newRow("3.30 main-bell event") << QStringLiteral("3.30") << 1 << 2100 << 0;
        // The part after the dot may exceed 59: 0.90 is 90 seconds, so 900 tenths.
        QTest::newRow("0.90 pre-bell event") << QStringLiteral("0.90") << 2 << 900 << 1;
        // Nothing after the dot counts as zero seconds: 5 minutes are 300 seconds, so 3000 tenths.
        QTest::newRow("5. standard") << QStringLiteral("5.") << 0 << 3000 << 2;
        // Without a dot the dialog still closes as accepted, but the time comes back as -1, which
        // a caller has to tell from a real time.
        QTest::newRow("5 without a dot") << QStringLiteral("5") << 0 << -1 << 2;
        // The leading blank of a list item does no harm to the reading: 10 minutes give 6000
        // tenths.
        QTest::newRow("a preset as listed") << QStringLiteral(" 10.00") << 1 << 6000 << 0;
    }
    void typedTimeIsAccepted() {
        QFETCH(QString, typed);
        QFETCH(int, kindIndex);
        QFETCH(int, tenths);
        QFETCH(int, kind);
        FakePrompt prompt;
        CKitchenTimerDlg dlg(prompt);
        dlg.timeList = kPresets;
        // Equals none of the expected results, so a time that was not written on acceptance fails
        // the test.
        dlg.timeTenths = 1234;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The remembered time already stands in the field, and typed keys would be added to it.
        dlg.TimeCombo()->lineEdit()->clear();
        QTest::keyClicks(dlg.TimeCombo()->lineEdit(), typed);
        dlg.KindCombo()->setCurrentIndex(kindIndex);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);

        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.timeTenths, tenths);
        QCOMPARE(dlg.timerKind, kind);
        // The text is kept exactly as typed, including a leading blank or a trailing dot.
        QCOMPARE(dlg.timeText, typed);
        QVERIFY(prompt.shown.empty());
    }

    void typedKindTextOtherThanAnEventTimerIsTheStandardTimer() {
        FakePrompt prompt;
        CKitchenTimerDlg dlg(prompt);
        dlg.timerKind = 0;
        dlg.OnInitDialog();
        // Matches no item. As the kind started at 0, the 2 checked below can only come from
        // acceptance.
        dlg.KindCombo()->setEditText(QStringLiteral("なにか"));
        dlg.TimeCombo()->setEditText(QStringLiteral("1.00"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.timerKind, 2);
    }

    void cancelChangesNothing() {
        FakePrompt prompt;
        CKitchenTimerDlg dlg(prompt);
        dlg.timeList = kPresets;
        dlg.timerKind = 1;
        dlg.timeTenths = 900;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Both controls are changed first, so a dialog that stored its values before acceptance
        // would be caught.
        dlg.TimeCombo()->setEditText(QStringLiteral("7.00"));
        dlg.KindCombo()->setCurrentIndex(1);
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.timerKind, 1);
        QCOMPARE(dlg.timeTenths, 900);
        QCOMPARE(dlg.timeText, QString());
    }

    void overLongTimeTextIsRefused() {
        FakePrompt prompt;
        CKitchenTimerDlg dlg(prompt);
        dlg.timeTenths = 900;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Thirteen digits, the dot and two digits make 16 characters, the longest text allowed.
        // Leading zeros do not change the value: 1 minute is 600 tenths.
        dlg.TimeCombo()->setEditText(QStringLiteral("0000000000001.00"));  // 16: accepted
        dlg.accept();
        QCOMPARE(dlg.timeTenths, 600);
        QVERIFY(prompt.shown.empty());

        CKitchenTimerDlg again(prompt);
        again.timeTenths = 900;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        again.TimeCombo()->setEditText(QStringLiteral("00000000000001.00"));  // 17
        // A refused accept returns with the dialog still open and the old time in place.
        again.accept();
        QVERIFY(again.isVisible());
        QCOMPARE(again.timeTenths, 900);
        // The first dialog used the same prompt and left it empty, so this one message belongs to
        // the second dialog.
        QCOMPARE(prompt.shown.size(), size_t{1});
        QCOMPARE(QString::fromStdString(prompt.shown[0].text),
                 QStringLiteral("16 文字以内で入力してください。"));
    }

    void menuCommandStartsTheChosenTimerAndRemembersIt() {
        FakePrompt prompt;
        FakeTimerView view;
        chimko::CKitchenTimers timers(view);
        chimko::AlarmOptions options{};
        common::SetFieldText(options.kitchenTimes, "1.00 / 2.00");

        // Has to be armed before the command, which does not return until its modal dialog has
        // closed.
        OnModalDialog([](CKitchenTimerDlg* dlg) {
            dlg->TimeCombo()->setCurrentIndex(1);  // "  2.00"
            dlg->KindCombo()->setCurrentIndex(2);  // pre-bell event timer
            dlg->StartButton()->click();
        });
        QVERIFY(chimko::RunKitchenTimerCommand(timers, options, prompt, nullptr));
        QCOMPARE(view.started, 1);
        // The pre-bell event kind, 1, is also the index of the timer that was started; 2.00
        // minutes are 1200 tenths.
        QCOMPARE(timers.kitchenIndex, 1);
        QCOMPARE(timers.kitchenRemaining[1], 1200);
        QCOMPARE(timers.rememberedKind, 1);
        QCOMPARE(timers.rememberedTenths, 1200);

        // The next opening shows the remembered choice; Cancel starts nothing.
        QString shownTime, shownKind;
        // Capturing locals by reference works because the command returns only after the dialog
        // has closed, while they still exist.
        OnModalDialog([&](CKitchenTimerDlg* dlg) {
            shownTime = dlg->TimeCombo()->currentText();
            shownKind = dlg->KindCombo()->currentText();
            dlg->CancelButton()->click();
        });
        QVERIFY(!chimko::RunKitchenTimerCommand(timers, options, prompt, nullptr));
        QCOMPARE(shownTime, QStringLiteral(" 2.00"));
        QCOMPARE(shownKind, QStringLiteral("予鈴イベントタイマー"));
        QCOMPARE(view.started, 1);
        // The fake ticker never ticks, so the remaining time stays at its full value unless the
        // timer is set again.
        QCOMPARE(timers.kitchenRemaining[1], 1200);
    }
};

QTEST_MAIN(KitchenTimerDlgTest)
#include "kitchen_timer_dlg_test.moc"
