// The notification destination dialog: values round-trip through OK byte for
// byte, edits reach the options, Cancel changes nothing, the integer, length
// and Shift-JIS checks keep the dialog open, and every text fits its control.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "chimko/store/alarm_options.h"
#include "chimko/ui/notify_dest_dlg.h"
#include "common/fixed_text.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/sjis_text.h"

using chimko::AlarmOptions;
using chimko::CNotifyDestDlg;
using testsupport::SetUtf8;
using testsupport::Sjis;

namespace {

QString Repeat(const QString& s, int n) { return s.repeated(n); }

// Options whose five values use every byte their fields allow, with
// double-byte characters whose second byte is a backslash, half-width kana, and
// stale bytes after one terminator; the other options carry a pattern.
AlarmOptions DistinctiveOptions() {
    // Each value here is legal, so a plain OK must accept all of them. A value outside a field's
    // limit would make the tests that expect no message fail.
    AlarmOptions o;
    // The whole struct is filled first, so a write to an option the dialog has no control for
    // breaks the pattern and shows up in memcmp. Setting fields before this line would lose them.
    std::memset(&o, 0x5A, sizeof o);
    o.notifyPort = 40123;
    // 63 x 2 + 1 = 127 bytes.
    SetUtf8(o.notifyTitle, (Repeat(QStringLiteral("ソ表"), 31) + QStringLiteral("能!")).toStdString());
    // 31 bytes plus the terminator fill the 32-byte field exactly.
    SetUtf8(o.notifyComputers[0], "HOST-0123456789abcdefghijklmnop");  // 31 bytes
    // Half-width kana take one byte each in Shift-JIS, so this is 4 bytes there, though 10 in
    // UTF-8.
    SetUtf8(o.notifyComputers[1], "ﾎｽﾄ1");
    SetUtf8(o.notifyComputers[2], "");
    // A raw copy puts text behind the terminator: 3 bytes of name, the zero and 11 stale bytes
    // make 15. The literal's own closing zero is not copied, so the remaining bytes keep the 0x5A
    // pattern.
    std::memcpy(o.notifyComputers[3], "pc3\0stale-bytes", 15);
    return o;
}

// Finds the dialog that Edit() creates and does not hand out. Hidden dialogs are skipped, and the
// result is null when none is visible, so callers must check it.
CNotifyDestDlg* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<CNotifyDestDlg*>(w); dlg && dlg->isVisible()) return dlg;
    }
    return nullptr;
}

// Runs Edit() on the options and lets act work the dialog once it shows. If
// act leaves the dialog open, it is cancelled after a generous time, so a
// fault fails the test instead of hanging it. nullopt when no dialog showed.
std::optional<bool> RunEdit(AlarmOptions& options, FakePrompt& prompt,
                            const std::function<void(CNotifyDestDlg&)>& act) {
    bool acted = false;
    // The timer is set before Edit() blocks and fires from the event loop that runs while the
    // dialog is open. The captured references stay valid because this function is still waiting in
    // Edit() then.
    QTimer::singleShot(0, [&] {
        if (CNotifyDestDlg* dlg = OpenDialog()) {
            acted = true;
            act(*dlg);
        }
    });
    // A local timer ends with this function, so a timeout left over from one test cannot close the
    // dialog of a later one.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        // The dialog is looked up again at the timeout instead of being captured, because it may
        // have been closed by then.
        if (CNotifyDestDlg* dlg = OpenDialog()) dlg->done(QDialog::Rejected);
    });
    safety.start(30000);
    const bool ok = CNotifyDestDlg::Edit(nullptr, options, prompt);
    // No dialog is reported apart from a cancelled one. Otherwise cancelChangesNothing() would
    // pass even if the dialog never appeared.
    if (!acted) return std::nullopt;
    return ok;
}

}  // namespace

// Tests that care about the outcome of Edit() go through RunEdit(). Tests that must look at the
// dialog's own members or at result() after OK build the dialog on the stack and call LoadFrom()
// and SaveTo() themselves.
class NotifyDestDlgTest : public QObject {
    Q_OBJECT

private slots:
    // The application font differs on purpose from the one layoutFitsAndUsesTheDialogFont()
    // expects, so a label that merely inherits the application font fails there.
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11)); }

    void okWithoutEditsKeepsTheOptionsByteForByte() {
        AlarmOptions options = DistinctiveOptions();
        const AlarmOptions before = options;
        FakePrompt prompt;
        // A failed QCOMPARE in this lambda returns from the lambda only. The dialog then stays
        // open until the safety timer in RunEdit() rejects it, and the check of ok below fails as
        // well.
        const std::optional<bool> ok = RunEdit(options, prompt, [](CNotifyDestDlg& dlg) {
            QCOMPARE(dlg.PortEdit()->text(), QStringLiteral("40123"));
            QVERIFY(dlg.TitleEdit()->text().startsWith(QStringLiteral("ソ表ソ表")));
            QCOMPARE(dlg.NameEdit(1)->text(), QStringLiteral("ﾎｽﾄ1"));
            // The edit shows the text up to the terminator; the stale bytes behind it stay out of
            // sight.
            QCOMPARE(dlg.NameEdit(3)->text(), QStringLiteral("pc3"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY(prompt.shown.empty());
        // Comparing raw bytes also covers what no edit shows: the stale bytes after "pc3" and the
        // pattern in the other options must survive OK.
        QVERIFY(std::memcmp(&options, &before, sizeof options) == 0);
    }

    void okTakesEditedValuesOver() {
        AlarmOptions options = DistinctiveOptions();
        const AlarmOptions before = options;
        FakePrompt prompt;
        const std::optional<bool> ok = RunEdit(options, prompt, [](CNotifyDestDlg& dlg) {
            // Blanks around the number are allowed; the port must come out as 9913.
            dlg.PortEdit()->setText(QStringLiteral(" 9913 "));
            dlg.TitleEdit()->setText(QStringLiteral("居間のパソコンへ"));
            // An empty name is valid and clears the entry, unlike an empty port, which is refused.
            dlg.NameEdit(0)->setText(QString());
            dlg.NameEdit(2)->setText(QStringLiteral("ｻｰﾊﾞ-2"));
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY(prompt.shown.empty());
        QCOMPARE(options.notifyPort, 9913);
        // The field holds Shift-JIS, so the expected text is converted before the bytes are
        // compared.
        QCOMPARE(std::string(common::FieldText(options.notifyTitle)), Sjis("居間のパソコンへ"));
        QCOMPARE(std::string(common::FieldText(options.notifyComputers[0])), std::string());
        QCOMPARE(std::string(common::FieldText(options.notifyComputers[2])), Sjis("ｻｰﾊﾞ-2"));
        // A shortened field carries no stale bytes of its old text.
        for (size_t i = common::FieldText(options.notifyTitle).size(); i < sizeof options.notifyTitle; ++i)
            QCOMPARE(options.notifyTitle[i], '\0');
        // Untouched: names 1 and 3 and everything before the port.
        QVERIFY(std::memcmp(options.notifyComputers[1], before.notifyComputers[1], 32) == 0);
        // All 32 bytes are compared because name 3 has stale text behind its terminator, which
        // FieldText() would not show.
        QVERIFY(std::memcmp(options.notifyComputers[3], before.notifyComputers[3], 32) == 0);
        QVERIFY(std::memcmp(&options, &before, offsetof(AlarmOptions, notifyPort)) == 0);
    }

    void cancelChangesNothing() {
        AlarmOptions options = DistinctiveOptions();
        const AlarmOptions before = options;
        FakePrompt prompt;
        const std::optional<bool> ok = RunEdit(options, prompt, [](CNotifyDestDlg& dlg) {
            dlg.PortEdit()->setText(QStringLiteral("1"));
            dlg.TitleEdit()->setText(QStringLiteral("changed"));
            dlg.NameEdit(3)->setText(QStringLiteral("other"));
            QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        // The value must be false and not nullopt, which proves that the dialog was open and was
        // then cancelled.
        QCOMPARE(ok, std::optional<bool>(false));
        QVERIFY(std::memcmp(&options, &before, sizeof options) == 0);
    }

    void checksKeepTheDialogOpen_data() {
        // The edit column is the object name of the line edit to fill, and the message column is a
        // piece of text the shown message must contain.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString integer = QStringLiteral("整数を入力してください。");
        QTest::newRow("port letters") << QStringLiteral("port") << QStringLiteral("abc") << integer;
        QTest::newRow("port empty") << QStringLiteral("port") << QStringLiteral("") << integer;
        // Digits followed by other text must be refused, not read as 12.
        QTest::newRow("port trailing text") << QStringLiteral("port") << QStringLiteral("12x") << integer;
        QTest::newRow("port decimal") << QStringLiteral("port") << QStringLiteral("99.5") << integer;
        // This is 2 to the power of 32. Cut down to 32 bits it would become 0 and pass as a
        // number, so the overflow itself has to be noticed.
        QTest::newRow("port beyond int") << QStringLiteral("port") << QStringLiteral("4294967296") << integer;
        // 64 double-byte characters make 128 bytes, one more than the 127 allowed. The limit
        // counts Shift-JIS bytes, although the message speaks of characters.
        QTest::newRow("title 128 bytes") << QStringLiteral("title") << Repeat(QStringLiteral("あ"), 64)
                                         << QStringLiteral("127 文字以内で入力してください。");
        // 16 x 2 = 32 bytes, one over the limit of 31.
        QTest::newRow("name 32 bytes") << QStringLiteral("name0") << Repeat(QStringLiteral("名"), 16)
                                       << QStringLiteral("31 文字以内で入力してください。");
        // The bell has no Shift-JIS code, and the message must name the character that cannot be
        // stored.
        QTest::newRow("name not Shift-JIS")
            << QStringLiteral("name3") << QStringLiteral("pc\U0001F514") << QStringLiteral("🔔");
        QTest::newRow("title not Shift-JIS")
            << QStringLiteral("title") << QStringLiteral("Grüße") << QStringLiteral("ü");
    }
    void checksKeepTheDialogOpen() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        FakePrompt prompt;
        // The dialog is built here without Edit(), so that it can still be examined after the
        // refused OK.
        CNotifyDestDlg dlg(prompt);
        AlarmOptions options = DistinctiveOptions();
        dlg.LoadFrom(options);
        dlg.show();
        // The click and the checks of visibility and focus need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* target = dlg.findChild<QLineEdit*>(edit);
        QVERIFY(target);
        target->setText(text);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);

        QVERIFY(dlg.isVisible());
        // Rejected is 0, the value a dialog starts with, so this shows that accept() has not run.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(prompt.shown.size(), size_t(1));
        const QString shown = QString::fromStdString(prompt.shown[0].text);
        QVERIFY2(shown.contains(message), qPrintable(shown));
        // After the message the focus must return to the field at fault.
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(target));
        // Nothing was taken over.
        QCOMPARE(dlg.port, 40123);
        // The members still hold what LoadFrom() read, so a refused OK must not copy even the
        // valid fields.
        QCOMPARE(dlg.names[3], std::string("pc3"));
        const AlarmOptions before = options;
        // Writing the members back must give the same bytes, stale ones included.
        dlg.SaveTo(options);
        QVERIFY(std::memcmp(&options, &before, sizeof options) == 0);
    }

    void fieldsTakeTheirLastByte() {
        FakePrompt prompt;
        CNotifyDestDlg dlg(prompt);
        AlarmOptions options = DistinctiveOptions();
        dlg.LoadFrom(options);
        dlg.show();
        // 63 x 2 + 1 = 127 bytes, the longest title allowed; checksKeepTheDialogOpen() covers the
        // first length that is refused.
        const QString title127 = Repeat(QStringLiteral("あ"), 63) + QStringLiteral("a");
        // 15 x 2 + 1 = 31 bytes, which leaves just the terminator.
        const QString name31 = Repeat(QStringLiteral("名"), 15) + QStringLiteral("1");
        dlg.TitleEdit()->setText(title127);
        dlg.NameEdit(1)->setText(name31);
        // The port is checked for being an integer, not for a range, so -1 passes.
        dlg.PortEdit()->setText(QStringLiteral("-1"));
        dlg.OkButton()->click();
        QVERIFY(prompt.shown.empty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Accepting fills the dialog's members; the options receive them in this call.
        dlg.SaveTo(options);
        QCOMPARE(options.notifyPort, -1);
        QCOMPARE(std::string(common::FieldText(options.notifyTitle)), Sjis(title127.toStdString()));
        QCOMPARE(common::FieldText(options.notifyTitle).size(), size_t(127));
        QCOMPARE(std::string(common::FieldText(options.notifyComputers[1])), Sjis(name31.toStdString()));
    }

    void layoutFitsAndUsesTheDialogFont() {
        FakePrompt prompt;
        CNotifyDestDlg dlg(prompt);
        AlarmOptions options = DistinctiveOptions();
        SetUtf8(options.notifyTitle, "Chimko からのメッセージです");
        options.notifyPort = 9912;
        dlg.LoadFrom(options);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("アラーム通知先設定"));
        const QStringList misfits = platform::ControlsWithClippedText(&dlg);
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u'\n')));
        // Every label the dialog needs is there, in the dialog font.
        QStringList labels;
        for (QLabel* l : dlg.findChildren<QLabel*>()) {
            labels << l->text();
            // QFontInfo reports the font really used after substitution, so this also fails on a
            // machine where the font is not installed.
            QCOMPARE(QFontInfo(l->font()).family(), QStringLiteral("IPAPGothic"));
        }
        for (const char* expected :
             {"ポート番号", "通知タイトル", "通知先コンピュータ名の登録",
              "(※必須ではありませんがアラーム設定で楽できます)", "No0", "No1", "No2", "No3"})
            QVERIFY2(labels.contains(QString::fromUtf8(expected)), expected);
        // Controls stay inside the dialog and do not overlap one another.
        const QList<QWidget*> controls = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < controls.size(); ++i) {
            QVERIFY(dlg.rect().contains(controls[i]->geometry()));
            // Starting at i + 1 looks at each pair once and never compares a control with itself.
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                         qPrintable(controls[i]->objectName() + QStringLiteral(" / ") +
                                    controls[j]->objectName()));
        }

        // The screenshot is optional: with the variable unset or empty the test ends without
        // writing a file.
        if (const char* dir = std::getenv("TEST_ARTIFACT_DIR"); dir && *dir) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QVERIFY(dlg.grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("notify_dest_dlg.png")), "PNG"));
        }
    }
};

// QTEST_MAIN supplies main() and the application object. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(NotifyDestDlgTest)
#include "notify_dest_dlg_test.moc"
