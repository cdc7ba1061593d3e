// The alarm settings dialog as a user meets it: a record goes through OK
// unchanged, Cancel and Esc change nothing, the checks of OK keep the dialog
// open with their messages, the pre-bell and mail rules enable and disable the
// pages' controls, the tab marks follow the check boxes, and a new bell made
// through the view's command shows in both lists. Every text fits its control.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "chimko/actions/sound_player.h"
#include "chimko/ui/alarm_set_dlg.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/main_window_fixture.h"
#include "support/recording_sound.h"
#include "support/sample_setting.h"
#include "support/temp_dir.h"

using namespace chimko;
using C = AlarmSetCtl;

namespace {

// The records hold their text in Shift-JIS while this source is UTF-8, so expected texts pass
// through here before they are compared with a field's bytes.
std::string SjisOf(const char* utf8) { return common::Utf8ToSjisLossy(utf8); }

// N is deduced from the array itself, so the field's size travels with it and a caller cannot pass
// a wrong length. The text is converted before it is stored, which makes the field's limit count
// Shift-JIS bytes and not characters.
template <size_t N>
void SetText(char (&field)[N], const char* utf8) {
    common::SetFieldText(field, SjisOf(utf8));
}

// The options most tests start from. The tests open setting 7 while the kitchen setting is 1, so
// the dialog treats the record as an ordinary one; a test about the kitchen case sets the number
// to 7 itself. The day start of 5 is what the hour checks and the shown day range depend on, and
// "pc-b" must stay in the list because Distinctive() names it.
AlarmOptions Options() {
    AlarmOptions o{};
    o.dayStartHour = 5;
    o.kitchenSettingNo = 1;
    o.useMailSender = 1;
    common::SetFieldText(o.kitchenTimes, "1.00 / 3.00 / 10.00");
    common::SetFieldText(o.notifyComputers[1], "pc-b");
    return o;
}

// The sample record with a message longer than the dialog accepts (127 bytes,
// all the field holds), a computer of these options' list, and the pre-bell
// mail without its attachment.
AlarmSetting Distinctive() {
    AlarmSetting s = testsupport::SampleSetting();
    // Three double-byte characters make 6 bytes, and 121 more give the 127. OK has to let this
    // text through as long as nobody edits it, so a run that merely opens and confirms the dialog
    // also proves that an untouched text is neither cut nor refused.
    common::SetFieldText(s.mainMessage, SjisOf("起きて") + std::string(121, 'x'));
    common::SetFieldText(s.mainNotifyComputer, "pc-b");
    s.preMailAttachEnabled = 0;
    return s;
}

// The sample record with check fields that hold other values than 0 and 1 (a
// file may hold any int there) and a computer name that fills its field.
AlarmSetting OddValues() {
    // Builds on Distinctive(), so the long message and the switched-off attachment are in this
    // record too. The numbers differ from field to field, which lets a test tell a value that was
    // kept from one that was rewritten as 1 or copied from a neighbour.
    AlarmSetting s = Distinctive();
    s.dayOffEnabled = 2;
    s.repeatEnabled = 3;
    s.mainSoundEnabled = 2;
    s.preSoundEnabled = -7;
    s.mainMessageAutoClose = 9;
    s.preMessageAutoClose = -1;
    // 256 has a zero low byte: code that squeezed the value into 8 bits would turn a set field
    // into 0.
    s.preNotifyEnabled = 256;
    s.mainMailHeader = 5;
    s.preMailFooter = 2;
    s.mainMailAppendBody = 4;
    s.preSwitchEnabled = 3;
    s.mainKitchenEnabled = 2;
    common::SetFieldText(s.mainNotifyComputer, std::string(31, 'n'));
    return s;
}

// Finds the dialog from outside, since RunAlarmSetDialog creates it and does not hand it out. The
// visibility test skips a dialog object that exists but is not on screen; null means that none is
// open at the moment.
CAlarmSetDlg* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<CAlarmSetDlg*>(w); dlg && dlg->isVisible()) return dlg;
    }
    return nullptr;
}

// Lets act work the dialog once it shows; a dialog left open is cancelled
// after a generous time, so a fault fails the test instead of hanging it.
// Returns whether act ran.
bool WhenShown(const std::function<void(CAlarmSetDlg&)>& act, bool* acted) {
    // A zero timer fires once an event loop runs, which here is the loop of the modal dialog.
    // WhenShown must therefore be called before the call that opens the dialog, as that call does
    // not return until the dialog is closed. act is copied into the timer, but acted is a plain
    // pointer and its target has to outlive the dialog run.
    QTimer::singleShot(0, [act, acted] {
        if (CAlarmSetDlg* dlg = OpenDialog()) {
            *acted = true;
            act(*dlg);
            // A check that failed inside act returns early: do not wait.
            if (dlg->isVisible()) dlg->done(QDialog::Rejected);
        }
    });
    QTimer::singleShot(30000, [] {
        if (CAlarmSetDlg* dlg = OpenDialog()) dlg->done(QDialog::Rejected);
    });
    return true;
}

// What one dialog run needs, built fresh in each test that uses it, so answers, shown messages and
// recorded sounds do not leak between tests. The order of the members matters: player is built on
// backend, and ctx takes the addresses of prompt, shell and clock, so those come first and are
// destroyed last.
struct Env {
    TempDir dir;
    FakePrompt prompt;
    FakeShell shell;
    // Monday, 2 March 2026, 10:00 local time. Time stands still here, so "today" and "from now"
    // give fixed results; a test that needs another moment sets the clock before it runs the
    // dialog.
    common::FixedClock clock{common::MakeLocalTime(2026, 3, 2, 10, 0, 0)};
    RecordingSoundBackend backend;
    CSoundPlayer player{backend};
    AlarmSetContext ctx{dir.path(), dir.path(), dir.path(), &prompt, &shell, &clock};

    // Runs the dialog for setting no; nullopt when it never showed.
    std::optional<bool> Run(AlarmSetting& s, const AlarmOptions& o, int no,
                            const std::function<void(CAlarmSetDlg&)>& act) {
        // The timer is set up first because RunAlarmSetDialog blocks until the dialog closes. The
        // result has three states: true for OK, false for cancelled, nullopt when no dialog was
        // found. Tests compare with std::optional<bool>(false), not with plain false, so a dialog
        // that failed to open cannot pass for a cancelled one.
        bool acted = false;
        WhenShown(act, &acted);
        const bool ok = RunAlarmSetDialog(nullptr, no, s, o, player, ctx);
        if (!acted) return std::nullopt;
        return ok;
    }
};

// Gives the text edit behind a control, whether it is a plain edit or a combo box. id must name
// one of these two: the result of the second lookup is used without a check, and a combo that
// cannot be edited has no line edit to return.
QLineEdit* Line(CAlarmSetDlg& dlg, C id) {
    if (auto* e = dlg.Ctl<QLineEdit>(id)) return e;
    return dlg.Ctl<QComboBox>(id)->lineEdit();
}

// Every right-half control that a rule governs.
const std::vector<C>& PreBellControls() {
    // Built once, on the first call. PreSoundPlay, PreSoundStop and PreProgramTest are left out on
    // purpose, as they stay enabled while the pre-bell is off, and the test using this list checks
    // them separately.
    static const std::vector<C> ids = {
        C::PreSoundEnabled,     C::PreSoundFile,     C::PreSoundBrowse,     C::PreMessageEnabled,
        C::PreMessageAutoClose, C::PreMessage,       C::PreNotifyEnabled,   C::PreNotifyComputer,
        C::PreNotifyTool,       C::PreNotifyLevel,   C::PreNotifyLevelSpin, C::PreProgramEnabled,
        C::PreProgramFile,      C::PreProgramParams, C::PreProgramBrowse,   C::PreParamsBrowse,
        C::PreShowNormal,       C::PreShowMinimized, C::PreShowMaximized,   C::PreMailEnabled,
        C::PreMailTo,           C::PreMailAddress,   C::PreMailHeader,      C::PreMailFooter,
        C::PreAttachEnabled,    C::PreAttachFile,    C::PreAttachBrowse,    C::PreAppendBody,
        C::PreBodyEdit,         C::PreMailTest,      C::PreSwitchEnabled,   C::PreSwitchTarget,
        C::PreSwitchTargetSpin, C::PreSwitchAction,  C::PreKitchenEnabled,  C::PreKitchenSlot,
        C::PreKitchenTime};
    return ids;
}

}  // namespace

// QtTest runs the private slots one by one and feeds a slot from the slot of the same name with
// "_data" added, once per row. Nearly all tests hand a function to Env::Run, which works the open
// dialog, and check the result, the prompts and the record after it has closed. A QVERIFY or
// QCOMPARE that fails inside such a function leaves just that function: the test is marked as
// failed, but the lines after Run still execute.
class AlarmSetDlgTest : public QObject {
    Q_OBJECT

private slots:
    // The dialog must use its own font, not the application's.
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11)); }

    void okWithoutEditsKeepsTheRecordByteForByte_data() {
        QTest::addColumn<bool>("odd");
        QTest::newRow("sample record") << false;
        QTest::newRow("check fields beyond 0 and 1, a full computer name") << true;
    }
    // Opens the dialog, reads what it shows, presses OK and compares the whole record with a copy
    // taken before. Comparing the memory and not single fields also catches a change in a field
    // that has no control, or in the bytes behind the end of a text.
    void okWithoutEditsKeepsTheRecordByteForByte() {
        QFETCH(bool, odd);
        Env env;
        AlarmSetting s = odd ? OddValues() : Distinctive();
        const AlarmSetting before = s;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [](CAlarmSetDlg& dlg) {
            // What the start shows.
            QCOMPARE(dlg.Ctl<QLineEdit>(C::SettingNo)->text(), QStringLiteral("7"));
            // In Shift-JIS the last three characters of the title each have 0x5C, the backslash,
            // as their second byte. Code that walks such text byte by byte and treats a backslash
            // specially would damage them.
            QCOMPARE(dlg.Ctl<QLineEdit>(C::Title)->text(), QStringLiteral("朝の会議 ソ表能"));
            QVERIFY(dlg.Ctl<QRadioButton>(C::ModeDate)->isChecked());
            QVERIFY(!dlg.Ctl<QRadioButton>(C::ModeDaily)->isChecked());
            QCOMPARE(dlg.Ctl<QDateEdit>(C::Date)->date(), QDate(2027, 4, 30));
            QCOMPARE(dlg.Ctl<QDateEdit>(C::DayOff)->date(), QDate(2027, 11, 23));
            QCOMPARE(Line(dlg, C::Weekday)->text(), QStringLiteral("金"));
            // Hours run past midnight to the end of the alarm day: with a day that starts at 5:00,
            // 27 stands for 3:00 of the following calendar day.
            QCOMPARE(dlg.Ctl<QLineEdit>(C::Hour)->text(), QStringLiteral("27"));
            // Minutes and seconds, with the minutes padded to two places by a space. The record
            // holds tenths of a second: 7 minutes and 5 seconds are 425 seconds, stored as 4250.
            QCOMPARE(Line(dlg, C::MainKitchenTime)->text(), QStringLiteral(" 7.05"));
            QCOMPARE(Line(dlg, C::MainNotifyTool)->text(), QStringLiteral("3:拡張"));
            QVERIFY(dlg.Ctl<QCheckBox>(C::MainShowMaximized)->isChecked());
            QVERIFY(!dlg.Ctl<QCheckBox>(C::MainShowNormal)->isChecked());
            // Derived from dayStartHour: the day begins at 5:00 and lasts 24 hours, so its last
            // minute is 28:59, one minute before 29:00.
            QCOMPARE(dlg.Ctl<QLineEdit>(C::DayRange)->text(), QStringLiteral("一日の範囲： 5:00 ～ 28:59"));
            QVERIFY(!dlg.Control(C::KitchenLabel)->isVisible());
            // The dialog opens on its first page, the sound page. A control of the message page
            // exists already but is hidden, and it becomes visible when its page is shown.
            QCOMPARE(dlg.Tabs()->currentIndex(), 0);
            QVERIFY(dlg.Control(C::MainSoundFile)->isVisible());
            QVERIFY(!dlg.Control(C::MainMessage)->isVisible());
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY(env.prompt.shown.empty());
        QVERIFY(std::memcmp(&s, &before, sizeof s) == 0);
    }

    void cancelAndEscChangeNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape key") << true;
    }
    // Four kinds of controls are changed first, so a change written to the record before OK would
    // show up in the comparison. The hour of 99 would fail the checks of OK; the empty prompt list
    // therefore shows that neither way out runs them.
    void cancelAndEscChangeNothing() {
        QFETCH(bool, escape);
        Env env;
        AlarmSetting s = Distinctive();
        const AlarmSetting before = s;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [escape](CAlarmSetDlg& dlg) {
            dlg.Ctl<QLineEdit>(C::Title)->setText(QStringLiteral("changed"));
            dlg.Ctl<QLineEdit>(C::Hour)->setText(QStringLiteral("99"));  // not even checked
            dlg.Ctl<QCheckBox>(C::Enabled)->click();
            dlg.Ctl<QRadioButton>(C::ModeDaily)->click();
            // The key goes to the dialog itself and the click to its button. They are separate
            // ways to close the window and must end in the same result, false with an unchanged
            // record.
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(false));
        QVERIFY(env.prompt.shown.empty());
        QVERIFY(std::memcmp(&s, &before, sizeof s) == 0);
    }

    // Makes one edit of each sort on several pages and reads the record after OK. Edits on pages
    // that are hidden again by the time OK is pressed have to arrive as well, since OK is pressed
    // while the message page is showing.
    void editsReachTheRecord() {
        Env env;
        AlarmSetting s = Distinctive();
        const std::optional<bool> ok = env.Run(s, Options(), 7, [](CAlarmSetDlg& dlg) {
            dlg.Ctl<QRadioButton>(C::ModeWeekday)->click();
            QVERIFY(dlg.Control(C::Weekday)->isEnabled());
            QVERIFY(!dlg.Control(C::Date)->isEnabled());
            // The text names two days, Monday and Tuesday, yet the record is expected to end with
            // the single value 2 in weekday.
            Line(dlg, C::Weekday)->setText(QStringLiteral("月火"));
            dlg.Ctl<QLineEdit>(C::WeekNumber)->setText(QStringLiteral("2"));
            dlg.Ctl<QLineEdit>(C::Title)->setText(QStringLiteral("週次"));
            dlg.ShowPage(kPageToolbox);
            // The digits after the point are read as a number of seconds, not as a decimal
            // fraction: "7.5" is 7 minutes 5 seconds, the same 4250 tenths as " 7.05", and not
            // seven and a half minutes, which would be 4500.
            Line(dlg, C::MainKitchenTime)->setText(QStringLiteral("7.5"));
            // The combo's text is turned into a number by OK: this one, "disable", becomes 0, and
            // its counterpart "enable" becomes 1 (see comboTextLimits_data).
            Line(dlg, C::PreSwitchAction)->setText(QStringLiteral("を無効にする"));
            dlg.ShowPage(kPageProgram);
            // The three show boxes are check boxes that behave like radio buttons: clicking one
            // clears the one that was set. The next line checks this, because the record has room
            // for one choice only, and minimized is stored as 1.
            dlg.Ctl<QCheckBox>(C::MainShowMinimized)->click();
            QVERIFY(!dlg.Ctl<QCheckBox>(C::MainShowMaximized)->isChecked());
            dlg.ShowPage(kPageMessage);
            dlg.Ctl<QCheckBox>(C::MainMessageEnabled)->click();
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(s.mode, 2);
        QCOMPARE(s.weekday, 2);
        QCOMPARE(s.weekNumber, 2);
        QCOMPARE(std::string(common::FieldText(s.title)), SjisOf("週次"));
        QCOMPARE(s.mainKitchenTime, 4250);
        QCOMPARE(s.preSwitchAction, 0);
        QCOMPARE(s.mainProgramShow, 1);
        QCOMPARE(s.mainMessageEnabled, 0);
        // The date picker still shows the date of mode 3, and OK takes it.
        QCOMPARE(s.dateYear, 2027);
        QCOMPARE(s.dateMonth, 4);
        QCOMPARE(s.dateDay, 30);
        // Untouched fields stay as they were.
        QCOMPARE(s.preKitchenTime, 900000);
        QCOMPARE(s.mainKitchenSlot, 1);
    }

    // Each row puts one bad text into one control and names the message to expect. Numbers are
    // tried just outside their range, such as 34 where 33 is the highest hour. The page column
    // says where the dialog must end up, so that the user sees the field at fault.
    void checksOnOk_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");  // page shown afterwards, -1 for the upper half
        // The message for text that is not a number at all, empty text included. A number outside
        // its range gets the other wording, which names the range.
        const QString integer = QStringLiteral("整数を入力してください。");
        QTest::newRow("hour 34") << int(C::Hour) << "34"
                                 << QStringLiteral("0 から 33 までの整数を入力してください。") << -1;
        QTest::newRow("hour negative")
            << int(C::Hour) << "-1" << QStringLiteral("0 から 33 までの整数を入力してください。") << -1;
        QTest::newRow("minute letters") << int(C::Minute) << "x" << integer << -1;
        QTest::newRow("minute empty") << int(C::Minute) << "" << integer << -1;
        QTest::newRow("week number 7")
            << int(C::WeekNumber) << "7" << QStringLiteral("0 から 6 までの整数を入力してください。") << -1;
        QTest::newRow("cycle 366") << int(C::CycleDays) << "366"
                                   << QStringLiteral("0 から 365 までの整数を入力してください。") << -1;
        QTest::newRow("repeat count 1") << int(C::RepeatCount) << "1"
                                        << QStringLiteral("2 から 288 までの整数を入力してください。") << -1;
        QTest::newRow("pre minutes 0")
            << int(C::PreMinutes) << "0" << QStringLiteral("1 から 720 までの整数を入力してください。") << -1;
        QTest::newRow("minutes from now 1441")
            << int(C::MinutesFromNow) << "1441"
            << QStringLiteral("0 から 1440 までの整数を入力してください。") << -1;
        // Sixty double-byte characters and one letter are 61 characters but 60 * 2 + 1 = 121
        // bytes. The message speaks of 120 characters, yet the limit counts bytes in Shift-JIS;
        // counting characters would let this title pass.
        QTest::newRow("title 121 bytes") << int(C::Title) << QString(QStringLiteral("ア")).repeated(60) + "a"
                                         << QStringLiteral("120 文字以内で入力してください。") << -1;
        // Again counted in bytes: 4 * 2 + 1 = 9, one more than the 8 allowed, although the text
        // has just five characters.
        QTest::newRow("weekday 9 bytes") << int(C::Weekday) << QStringLiteral("日日日日a")
                                         << QStringLiteral("8 文字以内で入力してください。") << -1;
        QTest::newRow("level on the message page")
            << int(C::MainNotifyLevel) << "4000"
            << QStringLiteral("-1 から 3999 までの整数を入力してください。") << int(kPageMessage);
        QTest::newRow("switch target on the toolbox")
            << int(C::PreSwitchTarget) << "two" << integer << int(kPageToolbox);
        QTest::newRow("sound file 251 bytes")
            << int(C::PreSoundFile) << QString(251, u'f')
            << QStringLiteral("250 文字以内で入力してください。") << int(kPageSound);
    }
    // Presses OK on a dialog with one bad field. The dialog must stay open, show one message,
    // bring the field into view and give it the focus. The test then cancels, so the record must
    // come out unchanged even though OK had been pressed.
    void checksOnOk() {
        QFETCH(int, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, page);
        Env env;
        AlarmSetting s = Distinctive();
        const AlarmSetting before = s;
        bool stayedOpen = false;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            dlg.ShowPage(kPageMail);  // the failing field may lie on another page
            // The weekday inputs are open in their own mode only.
            if (control == int(C::Weekday) || control == int(C::WeekNumber))
                dlg.Ctl<QRadioButton>(C::ModeWeekday)->click();
            QLineEdit* e = Line(dlg, static_cast<C>(control));
            // QLineEdit cuts a text that is longer than its maximum length, setText included.
            // Raising the limit lets the overlong texts of the rows reach the check of OK instead
            // of being shortened before it.
            e->setMaxLength(32767);
            e->setText(text);
            dlg.OkButton()->click();
            stayedOpen = dlg.isVisible();
            // The mail page was opened beforehand, and no row has its field there, so a matching
            // index proves that OK itself switched the page. Rows with -1 test fields of the upper
            // half, which are in view on any page.
            if (page >= 0) QCOMPARE(dlg.Tabs()->currentIndex(), page);
            QVERIFY(e->isVisible());
            // A combo takes the focus for its edit.
            QVERIFY(dlg.focusWidget() == e || dlg.focusWidget() == e->parentWidget());
            dlg.CancelButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(false));
        QVERIFY(stayedOpen);
        // Exactly one message, although the main message of this record is over its limit too: a
        // text that the user left alone is not checked.
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QCOMPARE(QString::fromStdString(env.prompt.shown[0].text), message);
        QVERIFY(std::memcmp(&s, &before, sizeof s) == 0);
    }

    // The questions of OK: (what is set, answer, whether the dialog closes).
    void questionsOnOk_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("answerOk");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("startOfMessage");
        QTest::newRow("one-shot on its day off")
            << "sameDayOff" << true << false << QStringLiteral("「唯一の実行日日付」と「休止する日付」");
        // "Early" means before dayStartHour: the test types 3 while the day starts at 5. Such an
        // hour is allowed, so the user is asked and may confirm it. The one-shot row above
        // differs: there OK is refused whatever the answer is.
        QTest::newRow("early hour, OK")
            << "earlyHour" << true << true << QStringLiteral("本鈴時刻設定で「時」");
        QTest::newRow("early hour, Cancel")
            << "earlyHour" << false << false << QStringLiteral("本鈴時刻設定で「時」");
        QTest::newRow("disabled, OK")
            << "disabled" << true << true << QStringLiteral("「 全体の設定を有効にする 」");
        QTest::newRow("disabled, Cancel")
            << "disabled" << false << false << QStringLiteral("「 全体の設定を有効にする 」");
    }
    // The prompt is given one answer in advance and must be shown exactly once. Where the answer
    // lets the dialog close, the record is read as well; where it stays open, Cancel ends the run,
    // and the result is false.
    void questionsOnOk() {
        QFETCH(QString, situation);
        QFETCH(bool, answerOk);
        QFETCH(bool, closes);
        QFETCH(QString, startOfMessage);
        Env env;
        env.prompt.answers = {answerOk ? platform::PromptAnswer::Ok : platform::PromptAnswer::Cancel};
        AlarmSetting s = Distinctive();
        // With a cycle of 0 days the date is the single day on which the bell rings. The row
        // "sameDayOff" needs that: it puts the day off on the same date, 2027-04-30, so the bell
        // could not ring at all.
        s.cycleDays = 0;
        bool stayedOpen = false;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            if (situation == "sameDayOff") dlg.Ctl<QDateEdit>(C::DayOff)->setDate(QDate(2027, 4, 30));
            if (situation == "earlyHour") dlg.Ctl<QLineEdit>(C::Hour)->setText(QStringLiteral("3"));
            if (situation == "disabled") dlg.Ctl<QCheckBox>(C::Enabled)->click();
            dlg.OkButton()->click();
            stayedOpen = dlg.isVisible();
            if (stayedOpen) dlg.CancelButton()->click();
        });
        QVERIFY(ok.has_value());
        QCOMPARE(*ok, closes);
        QCOMPARE(stayedOpen, !closes);
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QVERIFY(QString::fromStdString(env.prompt.shown[0].text).startsWith(startOfMessage));
        // A confirmed early hour is stored as typed, 3, and is not turned into 27.
        if (closes && situation == "earlyHour") QCOMPARE(s.hour, 3);
        if (closes && situation == "disabled") QCOMPARE(s.enabled, 0);
    }

    void kitchenSettingIsStoredDisabledWithoutAQuestion() {
        Env env;
        AlarmSetting s = Distinctive();
        AlarmOptions o = Options();
        // Makes the opened setting 7 the kitchen setting. That is the one difference from the
        // "disabled" rows of questionsOnOk, where switching the setting off brings up a question.
        o.kitchenSettingNo = 7;
        const std::optional<bool> ok = env.Run(s, o, 7, [](CAlarmSetDlg& dlg) {
            QVERIFY(dlg.Control(C::KitchenLabel)->isVisible());
            dlg.Ctl<QCheckBox>(C::Enabled)->click();
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY(env.prompt.shown.empty());
        QCOMPARE(s.enabled, 0);
    }

    // Clicks the pre-bell box off and on again. While it is off, the right halves must be disabled
    // on every page, not just on the one in view; once it is on again, each control must return to
    // the state its own box gives it, not simply become enabled.
    void preBellSwitchDisablesAndRestoresTheRightHalves() {
        Env env;
        AlarmSetting s = Distinctive();
        const std::optional<bool> ok = env.Run(s, Options(), 7, [](CAlarmSetDlg& dlg) {
            // The first circle in a tab's text stands for the main bell and the second for the
            // pre-bell. A filled circle means that this side of the page is on.
            QCOMPARE(dlg.Tabs()->tabText(kPageSound), QStringLiteral(" ●● サウンド(Ss)"));
            dlg.Ctl<QCheckBox>(C::PreEnabled)->click();
            QVERIFY(!dlg.Control(C::PreMinutes)->isEnabled());
            for (int page = 0; page < kPageCount; ++page) {
                dlg.ShowPage(page);
                for (C id : PreBellControls()) {
                    QVERIFY2(!dlg.Control(id)->isEnabled(), qPrintable(QString::number(int(id))));
                }
                // With the pre-bell off the second circle is hollow on every tab. The first may be
                // either, as it depends on the main bell's settings for that page.
                QVERIFY(dlg.Tabs()->tabText(page).startsWith(QStringLiteral(" ●○")) ||
                        dlg.Tabs()->tabText(page).startsWith(QStringLiteral(" ○○")));
            }
            // Play, stop and the program test stay usable.
            for (C id : {C::PreSoundPlay, C::PreSoundStop, C::PreProgramTest})
                QVERIFY(dlg.Control(id)->isEnabled());

            dlg.Ctl<QCheckBox>(C::PreEnabled)->click();
            dlg.ShowPage(kPageMail);
            QVERIFY(dlg.Control(C::PreMailTo)->isEnabled());
            QVERIFY(dlg.Control(C::PreBodyEdit)->isEnabled() == false);  // its own box is off
            // Distinctive() switches the attachment of the pre-bell mail off, so this edit stays
            // disabled although the pre-bell and its mail are on again.
            QVERIFY(!dlg.Control(C::PreAttachFile)->isEnabled());
            QVERIFY(dlg.Control(C::PreMailTest)->isEnabled());
            QCOMPARE(dlg.Tabs()->tabText(kPageSound), QStringLiteral(" ●● サウンド(Ss)"));

            // A page's own check box works at once.
            dlg.ShowPage(kPageSound);
            // Switching the main sound off changes the first circle and the main controls at once,
            // without OK and without leaving the page. The second circle stays filled, because the
            // two sides are independent.
            dlg.Ctl<QCheckBox>(C::MainSoundEnabled)->click();
            QCOMPARE(dlg.Tabs()->tabText(kPageSound), QStringLiteral(" ○● サウンド(Ss)"));
            QVERIFY(!dlg.Control(C::MainSoundFile)->isEnabled());
            QVERIFY(!dlg.Control(C::MainSoundBrowse)->isEnabled());
            dlg.CancelButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(false));
    }

    // Which controls each rule enables, for the sample record and options
    // changed as each case says.
    void enablingRules() {
        using Setter = void (*)(AlarmSetting&, AlarmOptions&);
        // One change to the record or the options, with the controls that must then be enabled and
        // those that must be disabled. set is a plain function pointer, so the lambdas in the
        // table cannot capture anything. A control in neither list is not checked by that case.
        struct Case {
            const char* name;
            Setter set;
            std::vector<C> on, off;
        };
        const Case cases[] = {
            {"daily: no mode inputs",
             [](AlarmSetting& s, AlarmOptions&) { s.mode = 1; },
             {},
             {C::Weekday, C::WeekNumber, C::Date, C::DateToday, C::CycleDays, C::MonthDay}},
            {"weekday mode",
             [](AlarmSetting& s, AlarmOptions&) { s.mode = 2; },
             {C::Weekday, C::WeekNumber},
             {C::Date, C::DateToday, C::CycleDays, C::MonthDay}},
            {"date mode",
             [](AlarmSetting& s, AlarmOptions&) { s.mode = 3; },
             {C::Date, C::DateToday, C::CycleDays},
             {C::Weekday, C::WeekNumber, C::MonthDay}},
            {"day of month",
             [](AlarmSetting& s, AlarmOptions&) { s.mode = 4; },
             {C::MonthDay},
             {C::Weekday, C::Date, C::CycleDays}},
            {"day off, repeat, pre-bell off",
             [](AlarmSetting& s, AlarmOptions&) { s.dayOffEnabled = s.repeatEnabled = s.preEnabled = 0; },
             {},
             {C::DayOff, C::DayOffToday, C::RepeatInterval, C::RepeatCount, C::PreMinutes}},
            {"day off, repeat, pre-bell on",
             [](AlarmSetting&, AlarmOptions&) {},
             {C::DayOff, C::DayOffToday, C::RepeatInterval, C::RepeatCount, C::PreMinutes},
             {}},
            {"pre-bell off disables every right half, browse buttons included",
             [](AlarmSetting& s, AlarmOptions&) { s.preEnabled = 0; },
             {C::MainSoundFile, C::MainProgramFile, C::MainMailTo, C::MainSwitchAction},
             {C::PreSoundEnabled,     C::PreSoundFile,        C::PreSoundBrowse,     C::PreMessageEnabled,
              C::PreMessageAutoClose, C::PreMessage,          C::PreNotifyEnabled,   C::PreNotifyComputer,
              C::PreNotifyTool,       C::PreNotifyLevel,      C::PreNotifyLevelSpin, C::PreProgramEnabled,
              C::PreProgramFile,      C::PreProgramParams,    C::PreProgramBrowse,   C::PreParamsBrowse,
              C::PreShowNormal,       C::PreShowMinimized,    C::PreShowMaximized,   C::PreMailEnabled,
              C::PreAddressBook,      C::PreMailTo,           C::PreMailAddress,     C::PreMailHeader,
              C::PreMailFooter,       C::PreAttachEnabled,    C::PreAttachFile,      C::PreAttachBrowse,
              C::PreAppendBody,       C::PreBodyEdit,         C::PreMailTest,        C::PreSwitchEnabled,
              C::PreSwitchTarget,     C::PreSwitchTargetSpin, C::PreSwitchAction,    C::PreKitchenEnabled,
              C::PreKitchenSlot,      C::PreKitchenTime}},
            {"sides off",
             [](AlarmSetting& s, AlarmOptions&) {
                 s.mainSoundEnabled = s.preSoundEnabled = 0;
                 // Both fields have to be 0 here: the message text serves the message and the
                 // notice, so MainMessage stays open as long as one of them is on. The cases
                 // further down check each of the two alone. The boxes themselves must stay
                 // enabled, or the user could not switch a side on again.
                 s.mainMessageEnabled = s.mainNotifyEnabled = 0;
                 s.preMessageEnabled = s.preNotifyEnabled = 0;
                 s.mainProgramEnabled = s.preProgramEnabled = 0;
                 s.mainMailEnabled = s.preMailEnabled = 0;
                 s.mainSwitchEnabled = s.mainKitchenEnabled = s.preSwitchEnabled = s.preKitchenEnabled = 0;
             },
             {C::PreSoundEnabled, C::PreMessageEnabled, C::PreNotifyEnabled, C::PreProgramEnabled,
              C::MainMailEnabled, C::PreMailEnabled, C::PreSwitchEnabled, C::PreKitchenEnabled},
             {C::MainSoundFile,        C::MainSoundBrowse,      C::PreSoundFile,        C::MainMessage,
              C::MainMessageAutoClose, C::MainNotifyComputer,   C::MainNotifyLevelSpin, C::PreMessage,
              C::MainProgramFile,      C::MainShowMaximized,    C::PreProgramParams,    C::MainAddressBook,
              C::MainMailTest,         C::MainBodyEdit,         C::MainAttachFile,      C::PreMailTest,
              C::MainSwitchTarget,     C::MainSwitchTargetSpin, C::MainSwitchAction,    C::MainKitchenSlot,
              C::MainKitchenTime,      C::PreSwitchAction,      C::PreKitchenTime}},
            {"notify alone opens the message text but not auto close",
             [](AlarmSetting& s, AlarmOptions&) { s.mainMessageEnabled = 0; },
             {C::MainMessage, C::MainNotifyTool, C::MainNotifyComputer},
             {C::MainMessageAutoClose}},
            {"message alone leaves the notice closed",
             [](AlarmSetting& s, AlarmOptions&) { s.preNotifyEnabled = 0; },
             {C::PreMessage, C::PreMessageAutoClose},
             {C::PreNotifyTool, C::PreNotifyComputer, C::PreNotifyLevel}},
            {"mail sub-boxes",
             [](AlarmSetting& s, AlarmOptions&) {
                 // The two sides are set crosswise: the main mail has an attachment but no
                 // appended body, the pre-bell mail a body but no attachment. A rule wired to the
                 // wrong side or the wrong box fails in one of the lists.
                 s.mainMailAppendBody = 0;
                 s.preMailAttachEnabled = 0;
             },
             {C::MainMailTest, C::MainAttachFile, C::MainAttachBrowse, C::PreBodyEdit, C::PreMailTest},
             {C::MainBodyEdit, C::PreAttachFile, C::PreAttachBrowse}},
            {"without the mail sender",
             [](AlarmSetting&, AlarmOptions& o) { o.useMailSender = 0; },
             {},
             {C::MainMailEnabled, C::PreMailEnabled, C::MainMailTo, C::MainMailTest, C::PreMailAddress}},
        };
        for (const Case& c : cases) {
            AlarmSetting s = testsupport::SampleSetting();
            // The sample record has this off. Without it PreBodyEdit would be disabled in every
            // case, and the case of the mail sub-boxes expects it enabled.
            s.preMailAppendBody = 1;
            AlarmOptions o = Options();
            c.set(s, o);
            Env env;
            // The dialog is not shown here and no event loop runs: the three fields are filled by
            // hand and OnInitDialog is called directly, after them, so that it starts from this
            // case's values. Reading the enabled state works on hidden widgets too, which is why
            // the controls of all pages can be checked without switching. env is declared first
            // and so outlives the dialog that uses its context.
            CAlarmSetDlg dlg(env.ctx);
            dlg.settingNo = 7;
            dlg.setting = s;
            dlg.options = o;
            dlg.OnInitDialog();
            for (C id : c.on)
                QVERIFY2(dlg.Control(id)->isEnabled(), qPrintable(c.name + QString::number(int(id))));
            for (C id : c.off)
                QVERIFY2(!dlg.Control(id)->isEnabled(), qPrintable(c.name + QString::number(int(id))));
            // Play, stop and the program tests are never governed by a rule.
            for (C id : {C::MainSoundPlay, C::PreSoundPlay, C::MainSoundStop, C::PreSoundStop,
                         C::MainProgramTest, C::PreProgramTest})
                QVERIFY2(dlg.Control(id)->isEnabled(), c.name);
        }
    }

    // Here pressing OK changes a record that nobody edited. Without the mail sender the dialog
    // shows both mails as off, with boxes that cannot be clicked, and OK stores what is shown: 0
    // for both.
    void withoutTheMailSenderBothMailsAreOff() {
        Env env;
        AlarmSetting s = Distinctive();
        AlarmOptions o = Options();
        o.useMailSender = 0;
        const std::optional<bool> ok = env.Run(s, o, 7, [](CAlarmSetDlg& dlg) {
            dlg.ShowPage(kPageMail);
            QVERIFY(!dlg.Ctl<QCheckBox>(C::MainMailEnabled)->isChecked());
            QVERIFY(!dlg.Control(C::MainMailEnabled)->isEnabled());
            QVERIFY(!dlg.Control(C::PreMailEnabled)->isEnabled());
            QVERIFY(!dlg.Control(C::MainMailTo)->isEnabled());
            QVERIFY(dlg.Tabs()->tabText(kPageMail).startsWith(QStringLiteral(" ○○")));
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(s.mainMailEnabled, 0);
        QCOMPARE(s.preMailEnabled, 0);
    }

    void buttonsSetTimesDatesAndPlay() {
        Env env;
        // 02:30, before the day starts at 5:00.
        env.clock.Set(common::MakeLocalTime(2026, 3, 2, 2, 30, 0));
        // The file has to exist, since Play reports a missing one instead of playing it. Its
        // content does not matter here, because the recording backend only notes what it was asked
        // to play.
        env.dir.Write("bell.wav", "RIFF");
        const std::string bell = env.dir / "bell.wav";
        // The answer for the file dialog that the browse button opens. It must be in place before
        // the click, as the fake prompt replies at once.
        env.prompt.files = {bell};
        AlarmSetting s = Distinctive();
        s.mainSoundFile[0] = '\0';
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            // Replaces the dialog's source for the state of the modifier keys, so the test can
            // hold Shift down without a keyboard. The function reads the variable through a
            // reference at each click; changing modifiers later is enough.
            dlg.modifierSource = [&] { return modifiers; };
            // At 02:30 the alarm day of 1 March is still running, so the hour is written as 2 + 24
            // = 26 and not as 2.
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::SetFromNow), Qt::LeftButton);
            QCOMPARE(dlg.Ctl<QLineEdit>(C::Hour)->text(), QStringLiteral("26"));
            QCOMPARE(dlg.Ctl<QLineEdit>(C::Minute)->text(), QStringLiteral("30"));
            // "Today" is the alarm day: at 02:30 on 2 March the day that began at 5:00 on 1 March
            // is not over, and the button sets 1 March. With Shift held, as in the next click, the
            // button takes the calendar date, 2 March.
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::DateToday), Qt::LeftButton);
            QCOMPARE(dlg.Ctl<QDateEdit>(C::Date)->date(), QDate(2026, 3, 1));
            modifiers = Qt::ShiftModifier;
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::DayOffToday), Qt::LeftButton);
            QCOMPARE(dlg.Ctl<QDateEdit>(C::DayOff)->date(), QDate(2026, 3, 2));

            QTest::mouseClick(dlg.Ctl<QPushButton>(C::MainSoundBrowse), Qt::LeftButton);
            QCOMPARE(dlg.Ctl<QLineEdit>(C::MainSoundFile)->text(), QString::fromStdString(bell));
            QCOMPARE(env.prompt.fileRequests.size(), size_t(1));
            QVERIFY(env.prompt.fileRequests[0].mustExist);
            QCOMPARE(env.prompt.fileRequests[0].filter,
                     std::string("音源(wave/midi)|*.wav; *.mid|全て(*.*)|*.*||"));
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::MainSoundPlay), Qt::LeftButton);
            QCOMPARE(env.backend.Waves(), std::vector<std::string>{bell});
            // The pre-bell's file does not exist: reported, nothing plays.
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::PreSoundPlay), Qt::LeftButton);
            QCOMPARE(env.backend.Waves().size(), size_t(1));
            QCOMPARE(env.prompt.shown.size(), size_t(1));
            QVERIFY(env.prompt.shown[0].text.find("/snd/pre.mid") != std::string::npos);
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(s.hour, 26);
        QCOMPARE(s.minute, 30);
        // Day 1 for the plain click and day 2 for the click with Shift: both readings of "today"
        // reach the record unchanged.
        QCOMPARE(s.dateDay, 1);
        QCOMPARE(s.dayOffDay, 2);
        QCOMPARE(std::string(common::FieldText(s.mainSoundFile)), bell);
    }

    void droppedFilesReplaceTheEditWithTheFirstPath() {
        Env env;
        AlarmSetting s = Distinctive();
        const std::optional<bool> ok = env.Run(s, Options(), 7, [](CAlarmSetDlg& dlg) {
            dlg.ShowPage(kPageMail);
            QLineEdit* attach = dlg.Ctl<QLineEdit>(C::MainAttachFile);
            // The drop event keeps a pointer to this object, so it has to live until the event has
            // been handled.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/first.pdf")),
                          QUrl::fromLocalFile(QStringLiteral("/data/second.pdf")),
                          QUrl::fromLocalFile(QStringLiteral("/data/third.pdf"))});
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Straight to the edit's handler (the routing of a drop is the window
            // system's; offscreen has no drag in progress to route it).
            static_cast<QObject*>(attach)->event(&drop);
            QCOMPARE(attach->text(), QStringLiteral("/data/first.pdf"));
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(std::string(common::FieldText(s.mainMailAttachFile)), std::string("/data/first.pdf"));
    }

    // Presses the program test with the special name "///Shutdown". The tool is started through
    // the shell, here a fake that just records the call, and the dialog then ends with the edits
    // dropped.
    void startedShutdownTestEndsTheDialogAsCancelled() {
        Env env;
        env.dir.Write("tool", "#!/bin/sh\n");
        AlarmSetting s = Distinctive();
        const AlarmSetting before = s;
        AlarmOptions o = Options();
        // The tool's path comes from the options, not from the record. The file was written above
        // so that the path points to something that exists.
        common::SetFieldText(o.shutdownToolPath, env.dir / "tool");
        const std::optional<bool> ok = env.Run(s, o, 7, [](CAlarmSetDlg& dlg) {
            dlg.ShowPage(kPageProgram);
            dlg.Ctl<QLineEdit>(C::PreProgramFile)->setText(QStringLiteral("///Shutdown"));
            dlg.Ctl<QLineEdit>(C::Title)->setText(QStringLiteral("not stored"));
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::PreProgramTest), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(false));
        // One start, and it names the tool from the options: the special text in the program field
        // was replaced by that path and not run as a file name.
        QCOMPARE(env.shell.Files(), std::vector<std::string>{env.dir / "tool"});
        QVERIFY(std::memcmp(&s, &before, sizeof s) == 0);
    }

    // What a new user does: the menu's new setting, a title, a bell three
    // minutes from now with a sound, OK; both lists show the new bell.
    void newBellThroughTheView() {
        // Setting 1 keeps the kitchen timer's reserved title: the first free one is 2.
        testsupport::MainWindowFixture<> w({}, testsupport::StartSettings::AsMade);
        w.dir.Write("bell.wav", "RIFF");
        w.prompt.files = {w.dir / "bell.wav"};

        // The command below opens the dialog and returns once it is closed, so the function that
        // works the dialog has to be scheduled before it. This test goes through the main window,
        // so it uses WhenShown directly instead of Env::Run.
        bool acted = false;
        WhenShown(
            [](CAlarmSetDlg& dlg) {
                QCOMPARE(dlg.Ctl<QLineEdit>(C::SettingNo)->text(), QStringLiteral("2"));
                // A new setting starts switched off; this click turns it on. Without it OK would
                // ask about storing a disabled setting.
                dlg.Ctl<QCheckBox>(C::Enabled)->click();
                QLineEdit* title = dlg.Ctl<QLineEdit>(C::Title);
                title->setFocus();
                QTest::keyClicks(title, QStringLiteral("Morning tea"));
                QLineEdit* fromNow = dlg.Ctl<QLineEdit>(C::MinutesFromNow);
                // The edit holds a number already. Selecting it makes the typed 3 replace that
                // number instead of being added to it.
                fromNow->selectAll();
                QTest::keyClicks(fromNow, QStringLiteral("3"));
                // Three minutes after the fixture's time of 10:00 gives 10:03, the time that the
                // lists and the stored file are checked for below.
                QTest::mouseClick(dlg.Ctl<QPushButton>(C::SetFromNow), Qt::LeftButton);
                QCOMPARE(dlg.Ctl<QLineEdit>(C::Hour)->text(), QStringLiteral("10"));
                QCOMPARE(dlg.Ctl<QLineEdit>(C::Minute)->text(), QStringLiteral("3"));
                dlg.Ctl<QCheckBox>(C::MainSoundEnabled)->click();
                QTest::mouseClick(dlg.Ctl<QPushButton>(C::MainSoundBrowse), Qt::LeftButton);
                QVERIFY(dlg.Ctl<QLineEdit>(C::MainSoundFile)->text().endsWith(QStringLiteral("bell.wav")));
                QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            },
            &acted);
        w.frame->OnCommand(FrameCommand::NewSetting);
        QVERIFY(acted);
        QVERIFY(w.prompt.shown.empty());

        // Settings are numbered from 1 and stored from index 0: setting 2 is settings[1].
        const AlarmSetting& s = w.doc->settings[1];
        QCOMPARE(s.enabled, 1);
        QCOMPARE(s.hour, 10);
        QCOMPARE(s.minute, 3);
        QCOMPARE(s.mainSoundEnabled, 1);
        QCOMPARE(std::string(common::FieldText(s.mainSoundFile)), w.dir / "bell.wav");

        // Joins the cells of a row and looks for both texts in it, so a title in one row and a
        // time in another do not count as a match. Returns the first row that fits, or -1.
        auto rowWith = [](QTreeWidget* list, const QString& a, const QString& b) {
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QStringList texts;
                for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(r)->text(c);
                const QString row = texts.join(u'|');
                if (row.contains(a) && row.contains(b)) return r;
            }
            return -1;
        };
        auto* settingsList = w.view()->findChild<QTreeWidget*>(CChimkoView::kSettingsListName);
        auto* scheduleList = w.view()->findChild<QTreeWidget*>(CChimkoView::kScheduleListName);
        QVERIFY(settingsList && scheduleList);
        // Row 1 is the second row: the settings list has a row per setting in number order. The
        // place in the schedule depends on what else is due, so there the row just has to exist.
        QCOMPARE(rowWith(settingsList, QStringLiteral("Morning tea"), QStringLiteral("10:03")), 1);
        QVERIFY(rowWith(scheduleList, QStringLiteral("Morning tea"), QStringLiteral("10:03")) >= 0);
        // The pre-bell five minutes before has passed already today: the main
        // bell is the next to ring.
        QVERIFY(w.view()->Queue().Next().has_value());
        QCOMPARE(w.view()->Queue().Next()->bell.settingNo, 2);

        // The exit steps (what SIGTERM runs) store the new bell in the alarm file.
        w.frame.reset();
        // Reads the alarm file anew from the same folder. This must come after the frame is gone,
        // because closing it is what writes the file; a second document opened earlier would not
        // have the bell.
        CChimkoDoc again(w.dir / "Chimko", w.clock);
        QCOMPARE(std::string(common::FieldText(again.settings[1].title)), std::string("Morning tea"));
        QCOMPARE(again.settings[1].enabled, 1);
        QCOMPARE(again.settings[1].minute, 3);
    }

    // The kitchen alarm's command and a double-click on the settings list open
    // the dialog on their settings; Cancel stores nothing.
    void viewCommandsOpenTheirSettings() {
        // The fixture's first argument changes the document before the window starts. Number 4 is
        // an arbitrary choice that differs from the row clicked later, so the two ways of opening
        // the dialog cannot be mixed up.
        testsupport::MainWindowFixture<> w([](CChimkoDoc& d) { d.options.kitchenSettingNo = 4; },
                                           testsupport::StartSettings::AsMade);
        const AlarmSetting before = w.doc->settings[3];

        QString number;
        bool kitchenLabel = false;
        // Used for both openings. It notes the number and the kitchen label, then edits the title
        // and cancels, so a record changed in spite of Cancel would be noticed.
        auto look = [&](CAlarmSetDlg& dlg) {
            number = dlg.Ctl<QLineEdit>(C::SettingNo)->text();
            kitchenLabel = dlg.Control(C::KitchenLabel)->isVisible();
            dlg.Ctl<QLineEdit>(C::Title)->setText(QStringLiteral("not stored"));
            dlg.CancelButton()->click();
        };
        bool acted = false;
        WhenShown(look, &acted);
        w.frame->OnCommand(FrameCommand::KitchenSetting);
        QVERIFY(acted);
        QCOMPARE(number, QStringLiteral("4"));
        QVERIFY(kitchenLabel);
        QVERIFY(std::memcmp(&w.doc->settings[3], &before, sizeof before) == 0);

        // Cleared before the second opening; otherwise the check after the double-click would pass
        // on the result of the first one.
        acted = false;
        WhenShown(look, &acted);
        auto* list = w.view()->findChild<QTreeWidget*>(CChimkoView::kSettingsListName);
        QVERIFY(list);
        // Row 8 is the ninth row and so setting 9. The signal is emitted directly, and its handler
        // runs the dialog before emit returns, which is why acted can be checked right after it.
        list->setCurrentItem(list->topLevelItem(8));
        emit list->itemDoubleClicked(list->topLevelItem(8), 0);
        QVERIFY(acted);
        QCOMPARE(number, QStringLiteral("9"));
        QVERIFY(!kitchenLabel);
    }

    // A check box shows its stored value as the bell reads it (the day off and
    // the message's closing by itself at any value but 0, the others at 1
    // only); an untouched box keeps the stored value, a clicked one stores 1
    // or 0.
    void checkBoxesShowAsTheBellReadsAndKeepTheirValue_data() {
        // shownChecked is the state after the click, if there is one. Take "sound 2, clicked on":
        // 2 is not 1, so the box starts empty, the click sets it, and OK stores 1. With
        // "auto-close -1, clicked off" the box starts set, as the value is not 0, and ends at 0.
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("shownChecked");
        QTest::addColumn<int>("stored");
        const int upper = -1;
        QTest::newRow("sound 2, kept") << int(C::MainSoundEnabled) << int(kPageSound) << false << false << 2;
        QTest::newRow("sound 2, clicked on")
            << int(C::MainSoundEnabled) << int(kPageSound) << true << true << 1;
        QTest::newRow("repeat 3, kept") << int(C::RepeatEnabled) << upper << false << false << 3;
        QTest::newRow("repeat 3, clicked on") << int(C::RepeatEnabled) << upper << true << true << 1;
        QTest::newRow("header 5, kept") << int(C::MainMailHeader) << int(kPageMail) << false << false << 5;
        QTest::newRow("auto-close -1, kept")
            << int(C::PreMessageAutoClose) << int(kPageMessage) << false << true << -1;
        QTest::newRow("auto-close -1, clicked off")
            << int(C::PreMessageAutoClose) << int(kPageMessage) << true << false << 0;
        QTest::newRow("day off 2, kept") << int(C::DayOffEnabled) << upper << false << true << 2;
        QTest::newRow("day off 2, clicked off") << int(C::DayOffEnabled) << upper << true << false << 0;
    }
    // The state at the start is not a column of its own: it follows from the other two, being the
    // opposite of shownChecked when the row clicks and the same when it does not.
    void checkBoxesShowAsTheBellReadsAndKeepTheirValue() {
        QFETCH(int, control);
        QFETCH(int, page);
        QFETCH(bool, click);
        QFETCH(bool, shownChecked);
        QFETCH(int, stored);
        Env env;
        AlarmSetting s = OddValues();
        bool shownAtStart = false;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            if (page >= 0) dlg.ShowPage(page);
            auto* box = dlg.Ctl<QCheckBox>(static_cast<C>(control));
            shownAtStart = box->isChecked();
            if (click) box->click();
            QCOMPARE(box->isChecked(), shownChecked);
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(shownAtStart, click ? !shownChecked : shownChecked);
        // Leads from a control to the field that stores it. A control used in a new row needs an
        // entry here, as at() throws for a key that is not in the map.
        const std::map<int, int32_t AlarmSetting::*> fields = {
            {int(C::MainSoundEnabled), &AlarmSetting::mainSoundEnabled},
            {int(C::RepeatEnabled), &AlarmSetting::repeatEnabled},
            {int(C::MainMailHeader), &AlarmSetting::mainMailHeader},
            {int(C::PreMessageAutoClose), &AlarmSetting::preMessageAutoClose},
            {int(C::DayOffEnabled), &AlarmSetting::dayOffEnabled},
        };
        QCOMPARE(s.*fields.at(control), stored);
    }

    // The controls a box governs follow what the box shows, and so do the
    // questions of OK: a day off stored as 2 on the one-shot date refuses OK.
    void oddCheckValuesGovernAsShown() {
        // Three boxes with odd values: the day off holds 2 and counts as on, while the repeat with
        // 3 and the main sound with 2 count as off. The controls next to them, the tab marks and
        // the checks of OK must all follow this same reading.
        Env env;
        AlarmSetting s = OddValues();
        s.cycleDays = 0;
        bool stayedOpen = false;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            QVERIFY(dlg.Control(C::DayOff)->isEnabled());
            QVERIFY(!dlg.Control(C::RepeatCount)->isEnabled());
            QVERIFY(!dlg.Control(C::MainSoundFile)->isEnabled());
            // Both circles are hollow: the main sound holds 2 and the pre-bell's sound -7, and a
            // sound box counts as set at 1 only.
            QCOMPARE(dlg.Tabs()->tabText(kPageSound), QStringLiteral(" ○○ サウンド(Ss)"));
            dlg.Ctl<QDateEdit>(C::DayOff)->setDate(QDate(2027, 4, 30));
            dlg.OkButton()->click();
            stayedOpen = dlg.isVisible();
            dlg.CancelButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(false));
        QVERIFY(stayedOpen);
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QVERIFY(QString::fromStdString(env.prompt.shown[0].text)
                    .startsWith(QStringLiteral("「唯一の実行日日付」")));
    }

    // Only the switch-action combos are limited (32 bytes); the combos that
    // OK reads a number from take any text.
    void comboTextLimits_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("stored");                     // the field's value when accepted
        const QString act = QStringLiteral("を有効にする");  // 12 bytes
        // 12 bytes and 20 more are exactly 32, the longest text accepted. The following row has
        // one byte more and is refused.
        QTest::newRow("switch action, 32 bytes")
            << int(C::MainSwitchAction) << act + QString(20, u'x') << true << 1;
        QTest::newRow("switch action, 33 bytes")
            << int(C::PreSwitchAction) << act + QString(21, u'x') << false << 0;
        // 6 * 2 + 10 * 2 + 1 = 33 bytes in just 17 characters: refused, because this limit too is
        // counted in bytes.
        QTest::newRow("switch action, 33 bytes double-byte")
            << int(C::MainSwitchAction) << QStringLiteral("を無効にする") + QString(10, u'ア') + "x" << false
            << 0;
        // The text behind the number is ignored: 3 minutes are 180 seconds, or 1800 tenths. In the
        // next row 12 minutes 30 seconds are 750 seconds, or 7500.
        QTest::newRow("kitchen time, 34 bytes")
            << int(C::MainKitchenTime) << QStringLiteral(" 3.00 = three minutes, for the tea") << true
            << 1800;
        QTest::newRow("kitchen time, 100 bytes")
            << int(C::PreKitchenTime) << QStringLiteral("12.30") + QString(95, u' ') << true << 7500;
        // This combo and the notify tool are recognised by how the text begins; the filler behind
        // it does not change the number that is stored.
        QTest::newRow("kitchen slot, 40 bytes")
            << int(C::MainKitchenSlot) << QStringLiteral("予鈴Event") + QString(31, u'-') << true << 1;
        QTest::newRow("notify tool, 40 bytes")
            << int(C::PreNotifyTool) << QStringLiteral("2:編集") + QString(34, u'.') << true << 2;
    }
    void comboTextLimits() {
        QFETCH(int, control);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, stored);
        Env env;
        AlarmSetting s = Distinctive();
        const AlarmSetting before = s;
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            // The edit keeps its own length limit here, unlike in checksOnOk. The rows that expect
            // a refusal therefore also show that the 33rd byte can be entered and gets as far as
            // OK.
            Line(dlg, static_cast<C>(control))->setText(text);
            dlg.OkButton()->click();
            if (dlg.isVisible()) dlg.CancelButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(accepted));
        if (!accepted) {
            QCOMPARE(env.prompt.shown.size(), size_t(1));
            QCOMPARE(QString::fromStdString(env.prompt.shown[0].text),
                     QStringLiteral("32 文字以内で入力してください。"));
            QVERIFY(std::memcmp(&s, &before, sizeof s) == 0);
            // A refused text was not stored, so there is no value to compare.
            return;
        }
        QVERIFY(env.prompt.shown.empty());
        const std::map<int, int32_t AlarmSetting::*> fields = {
            {int(C::MainSwitchAction), &AlarmSetting::mainSwitchAction},
            {int(C::MainKitchenTime), &AlarmSetting::mainKitchenTime},
            {int(C::PreKitchenTime), &AlarmSetting::preKitchenTime},
            {int(C::MainKitchenSlot), &AlarmSetting::mainKitchenSlot},
            {int(C::PreNotifyTool), &AlarmSetting::preNotifyTool},
        };
        QCOMPARE(s.*fields.at(control), stored);
    }

    // Every control of every page lies inside the page frame, and the two
    // switch-action combos keep the width of the other combos of their row.
    void pageControlsLieInsideTheFrame() {
        Env env;
        AlarmSetting s = Distinctive();
        const std::optional<bool> ok = env.Run(s, Options(), 7, [](CAlarmSetDlg& dlg) {
            // The geometry of a widget is relative to its parent. The frame and the widgets tested
            // are direct children of the dialog, so their rectangles can be compared; the search
            // below leaves out deeper ones, such as the edit inside a combo.
            const QRect frame = dlg.PageFrame()->geometry();
            for (int page = 0; page < kPageCount; ++page) {
                dlg.ShowPage(page);
                for (QWidget* w : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    // Skips the controls of pages not in view and those of the upper half, which
                    // begin above the frame and are not meant to lie in it.
                    if (!w->isVisible() || w->geometry().top() < frame.top()) continue;
                    QVERIFY2(
                        frame.contains(w->geometry()),
                        qPrintable(QStringLiteral("page %1, control %2").arg(page).arg(w->objectName())));
                }
            }
            dlg.ShowPage(kPageToolbox);
            // Both combos are 90 by 20 and stand in the same row; the right one is the left one
            // moved by 659 - 284 = 375.
            QCOMPARE(dlg.Control(C::MainSwitchAction)->geometry(), QRect(284, 250, 90, 20));
            QCOMPARE(dlg.Control(C::PreSwitchAction)->geometry(), QRect(659, 250, 90, 20));
            dlg.CancelButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(false));
    }

    // A date typed with the keyboard alone: Tab into the picker selects the
    // year, digits replace it, Tab moves on to the month and the day, the next
    // Tab leaves the picker, and Shift+Tab comes back to the day.
    void datesAreTypedWithTheKeyboard() {
        Env env;
        AlarmSetting s = Distinctive();
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            // Selecting a part of the date on entry depends on the focus event, which a widget
            // receives when its window is active. Hence the wait before any key is sent.
            dlg.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            auto* picker = dlg.Ctl<QDateEdit>(C::DayOff);
            // Keys go to whichever widget has the focus at that moment, as with a real keyboard.
            // If a Tab led to the wrong place, the digits would land there and the date check
            // would fail.
            auto type = [&dlg](const QString& keys) { QTest::keyClicks(dlg.focusWidget(), keys); };
            auto tab = [&dlg](Qt::Key key) { QTest::keyClick(dlg.focusWidget(), key); };
            dlg.Control(C::DayOffEnabled)->setFocus(Qt::OtherFocusReason);
            tab(Qt::Key_Tab);
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(picker));
            // The year has to come first: 2028 is a leap year, so 29 February can be entered
            // afterwards. In 2027, the year the picker starts with, that day does not exist.
            type(QStringLiteral("2028"));
            tab(Qt::Key_Tab);
            type(QStringLiteral("2"));
            tab(Qt::Key_Tab);
            type(QStringLiteral("29"));
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(picker));
            QCOMPARE(picker->date(), QDate(2028, 2, 29));
            tab(Qt::Key_Tab);
            QCOMPARE(dlg.focusWidget(), dlg.Control(C::DayOffToday));
            tab(Qt::Key_Backtab);
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(picker));
            // Coming back with Shift+Tab selects the day, so 3 replaces 29. Had the focus gone to
            // the year or the month, the date would differ from 2028-02-03.
            type(QStringLiteral("3"));
            QCOMPARE(picker->date(), QDate(2028, 2, 3));
            // The arrow keys move between the parts too.
            tab(Qt::Key_Left);
            type(QStringLiteral("12"));
            QCOMPARE(picker->date(), QDate(2028, 12, 3));
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(s.dayOffYear, 2028);
        QCOMPARE(s.dayOffMonth, 12);
        QCOMPARE(s.dayOffDay, 3);
    }

    // A click into a part of the date selects it, so typed digits replace it.
    void clickIntoADatePartAndType() {
        Env env;
        AlarmSetting s = Distinctive();  // day off 2027-11-23
        const std::optional<bool> ok = env.Run(s, Options(), 7, [&](CAlarmSetDlg& dlg) {
            dlg.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            auto* picker = dlg.Ctl<QDateEdit>(C::DayOff);
            QLineEdit* text = picker->findChild<QLineEdit*>();
            QVERIFY(text);
            // A point between the two digits of the month ("2027年11月23日").
            int x = 0;
            while (x < text->width() && text->cursorPositionAt(QPoint(x, text->height() / 2)) < 6) ++x;
            // The loop looks for the first pixel where the cursor would stand at position 6 or
            // later: four digits and the year sign take positions 0 to 4, and the month's digits 5
            // and 6. If there were no such point, x would have run to the width and this check
            // would stop the test.
            QVERIFY(x < text->width());
            QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(x, text->height() / 2));
            // The single digit replaces both digits of the month, 11, and leaves the year and the
            // day as they were.
            QTest::keyClicks(picker, QStringLiteral("9"));
            QCOMPARE(picker->date(), QDate(2027, 9, 23));
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(s.dayOffMonth, 9);
        QCOMPARE(s.dayOffDay, 23);
    }

    void everyTextFitsAndScreenshots() {
        Env env;
        AlarmSetting s = Distinctive();
        // A user's long text scrolls in its edit; the fixed texts must fit.
        SetText(s.mainMessage, "起きて");
        AlarmOptions o = Options();
        // Makes setting 7 the kitchen setting, so that the kitchen label is visible and its text
        // is measured too.
        o.kitchenSettingNo = 7;
        // Pictures are saved only if this variable names a folder; the text check runs either way.
        const QString artifacts = qEnvironmentVariable("TEST_ARTIFACT_DIR");
        const std::optional<bool> ok = env.Run(s, o, 7, [&](CAlarmSetDlg& dlg) {
            QCOMPARE(dlg.size(), QSize(CAlarmSetDlg::kWidth, CAlarmSetDlg::kHeight));
            if (!artifacts.isEmpty()) QDir().mkpath(artifacts);
            // Every page once, as the user sees it (a combo lays out its edit when shown).
            for (int page = 0; page < kPageCount; ++page) {
                dlg.ShowPage(page);
                // Comes after ShowPage on purpose: the pages must have been shown once for the
                // check below, even when no pictures are wanted.
                if (artifacts.isEmpty()) continue;
                QVERIFY(dlg.grab().save(
                    QDir(artifacts).filePath(QStringLiteral("alarm_set_dlg_page%1.png").arg(page))));
            }
            const QStringList clipped = platform::ControlsWithClippedText(&dlg);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
            // initTestCase gives the application a different font setting. A control that matches
            // the dialog's family here has taken its font from the dialog.
            QCOMPARE(dlg.Control(C::Title)->font().family(), dlg.font().family());
            dlg.CancelButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(false));
    }
};

// Supplies main() with a QApplication and runs the slots of the class. The include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header, so the
// generated code has to be compiled along with it.
QTEST_MAIN(AlarmSetDlgTest)
#include "alarm_set_dlg_test.moc"
