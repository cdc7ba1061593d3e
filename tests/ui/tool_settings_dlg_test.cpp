// The tool settings dialog: the shutdown tool's path and parameters go through
// OK unchanged, edits and a browsed executable reach them, Cancel and Esc (also
// after browsing) change nothing, texts too long for their fields keep the
// dialog open, the view's command stores both without touching the options
// after them, and every text fits its control.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <optional>
#include <string>

#include "chimko/store/chimko_doc.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/tool_settings_dlg.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/main_window_fixture.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"

using chimko::CToolSetDlg;

namespace {

// Stored texts are Shift-JIS while Qt gives Unicode, so expected values go through this
// conversion. It is lossy: a character Shift-JIS lacks would not survive it, so expected texts are
// built from characters it has.
std::string SjisOf(const QString& s) { return common::Utf8ToSjisLossy(s.toStdString()); }

// Opens the dialog through CToolSetDlg::Edit and lets act drive it while it is modal. path and
// params are both input and output: they hold the starting texts and, after OK, the edited ones,
// so callers pass local copies and compare them afterwards. The tests expect true after OK and
// false after Cancel or Esc.
std::optional<bool> Run(std::string& path, std::string& params, FakePrompt& prompt,
                        const std::function<void(CToolSetDlg&)>& act) {
    return testsupport::RunModal<CToolSetDlg>(
        [&] { return CToolSetDlg::Edit(nullptr, path, params, prompt); }, act);
}

// Text of the latest message, used for checks and for failure output. back() on an empty container
// is undefined, so no message gives an empty string.
QString MessageOf(const FakePrompt& prompt) {
    return prompt.shown.empty() ? QString() : QString::fromStdString(prompt.shown.back().text);
}

}  // namespace

class ToolSettingsDlgTest : public QObject {
    Q_OBJECT

private slots:
    void okWithoutEditsKeepsBothTexts_data() {
        QTest::addColumn<QByteArray>("path");  // Shift-JIS
        QTest::addColumn<QByteArray>("params");
        auto sjis = [](const QString& s) { return QByteArray::fromStdString(SjisOf(s)); };
        // In Shift-JIS the second byte of both ソ and 表 is 0x5C, the backslash code, so code that
        // goes byte by byte could take it for a separator or an escape. The half-width kana are
        // single bytes, and the parameters add a space and quotes.
        QTest::newRow("distinctive") << sjis(QStringLiteral("/opt/ソ表/shutdown-ﾂｰﾙ"))
                                     << sjis(QStringLiteral("-h +5 \"今すぐ\""));
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // The longest texts accepted: 1 + 127 * 2 = 255 bytes for the path and 1 + 31 * 2 = 63
        // bytes for the parameters. One byte more is refused in textsTooLongKeepTheDialogOpen.
        QTest::newRow("full fields") << sjis(QStringLiteral("/") + QStringLiteral("能").repeated(127))
                                     << sjis(QStringLiteral("-") + QStringLiteral("予").repeated(31));
        // A byte Shift-JIS does not define cannot be shown exactly; unchanged, it stays.
        QTest::newRow("undecodable byte") << QByteArray("/sbin/\xA0off") << QByteArray("\x80");
    }
    void okWithoutEditsKeepsBothTexts() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, params);
        // The dialog writes to these copies, and the fetched rows stay as the expected values. The
        // comparison is on bytes, so a text changed by a trip through Unicode would show.
        std::string toolPath = path.toStdString();
        std::string toolParams = params.toStdString();
        FakePrompt prompt;
        const std::optional<bool> ok = Run(toolPath, toolParams, prompt, [](CToolSetDlg& dlg) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("ツール設定"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY2(prompt.shown.empty(), qPrintable(MessageOf(prompt)));
        QCOMPARE(toolPath, path.toStdString());
        QCOMPARE(toolParams, params.toStdString());
    }

    void editsAndABrowsedExecutableReachTheTexts() {
        TempDir dir;
        std::string toolPath = "/old/tool";
        std::string toolParams = "-old";
        FakePrompt prompt;
        // The answer the fake file dialog gives when Browse is clicked.
        prompt.files = {dir / "停止ツール"};
        const std::optional<bool> ok = Run(toolPath, toolParams, prompt, [](CToolSetDlg& dlg) {
            // Browse comes while the path edit still holds the old path, from which the start
            // folder checked below is taken.
            QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
            // Typed keys go in at the cursor, so without the selection "-P now" would be added to
            // "-old" instead of replacing it.
            dlg.ParamsEdit()->selectAll();
            QTest::keyClicks(dlg.ParamsEdit(), QStringLiteral("-P now"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        // The file dialog answers in UTF-8, but the path comes back in Shift-JIS.
        QCOMPARE(toolPath, SjisOf(QString::fromStdString(dir / "停止ツール")));
        QCOMPARE(toolParams, std::string("-P now"));
        QCOMPARE(prompt.fileRequests.size(), size_t(1));
        const platform::FileDialogRequest& req = prompt.fileRequests[0];
        QVERIFY(req.mustExist);
        QVERIFY(req.readOnlyCheck);
        QVERIFY(req.filter.starts_with("シャットダウンソフト|"));
        // The folder part of the path shown when Browse was clicked, with its closing slash:
        // "/old/tool" gives "/old/".
        QCOMPARE(req.initialFolder, std::string("/old/"));
    }

    void cancelAndEscapeChangeNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("escape") << true;
    }
    // Both fields are changed before the dialog is left, so the unchanged strings at the end show
    // that edits stay in the dialog until OK.
    void cancelAndEscapeChangeNothing() {
        QFETCH(bool, escape);
        std::string toolPath = "/sbin/poweroff";
        std::string toolParams = "--force";
        FakePrompt prompt;
        prompt.files = {"/usr/bin/other"};
        const std::optional<bool> ok = Run(toolPath, toolParams, prompt, [&](CToolSetDlg& dlg) {
            QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
            // Makes sure the browsed path really reached the edit; otherwise there would be no
            // change for Cancel to drop.
            QCOMPARE(dlg.PathEdit()->text(), QStringLiteral("/usr/bin/other"));
            dlg.ParamsEdit()->setText(QStringLiteral("changed"));
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(false));
        QCOMPARE(toolPath, std::string("/sbin/poweroff"));
        QCOMPARE(toolParams, std::string("--force"));
    }

    void textsTooLongKeepTheDialogOpen_data() {
        QTest::addColumn<bool>("params");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 1 + 127 * 2 + 1 = 256 bytes but only 129 characters, so the refusal shows that the limit
        // counts Shift-JIS bytes, although the message speaks of characters.
        QTest::newRow("path 256 bytes")
            << false << QStringLiteral("/") + QStringLiteral("能").repeated(127) + "x"
            << QStringLiteral("255 文字以内で入力してください。");
        // 32 * 2 = 64 bytes, one over the limit of 63.
        QTest::newRow("params 64 bytes")
            << true << QStringLiteral("予").repeated(32) << QStringLiteral("63 文字以内で入力してください。");
        // Short enough, but the bell has no Shift-JIS code. The message has to contain the
        // character itself, so that the user can find it.
        QTest::newRow("params not Shift-JIS")
            << true << QStringLiteral("-m \U0001F514") << QStringLiteral("🔔");
    }
    // The dialog is made directly and shown without a modal loop, because the test has to look at
    // it after OK was refused and it is still open.
    void textsTooLongKeepTheDialogOpen() {
        QFETCH(bool, params);
        QFETCH(QString, text);
        QFETCH(QString, message);
        FakePrompt prompt;
        CToolSetDlg dlg(prompt);
        dlg.toolPath = "/sbin/poweroff";
        dlg.toolParams = "-h";
        dlg.show();
        // The click and the focus check below need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QLineEdit* edit = params ? dlg.ParamsEdit() : dlg.PathEdit();
        edit->setText(text);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(prompt.shown.size(), size_t(1));
        QVERIFY2(MessageOf(prompt).contains(message), qPrintable(MessageOf(prompt)));
        // The focus goes to the refused field, whichever of the two it is, ready for correction.
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(edit));
        // The refused text is not taken over: both members keep their starting values, including
        // that of the field in error.
        QCOMPARE(dlg.toolPath, std::string("/sbin/poweroff"));
        QCOMPARE(dlg.toolParams, std::string("-h"));
        dlg.reject();
    }

    // Through the view: a 63-byte parameter text is kept whole and the
    // notification port after the field stays as it was.
    void viewCommandStoresBothFields() {
        testsupport::MainWindowFixture<> w;
        FakePrompt& prompt = w.prompt;
        chimko::CChimkoDoc* doc = w.doc.get();
        // A recognisable value, so that a write running past the parameter field would show.
        doc->options.notifyPort = 12345;
        const chimko::AlarmOptions before = doc->options;
        // 31 * 2 + 1 = 63 bytes, the longest parameter text accepted.
        const QString params63 = QStringLiteral("予").repeated(31) + QStringLiteral("!");
        const std::optional<bool> ran = testsupport::RunModal<CToolSetDlg>(
            [&] {
                // The command returns nothing to test, so the lambda returns true itself. A value
                // in ran therefore says only that the dialog was opened and closed, not that OK
                // was taken.
                w.frame->OnCommand(chimko::FrameCommand::ToolSettings);
                return true;
            },
            [&](CToolSetDlg& dlg) {
                dlg.PathEdit()->setText(QStringLiteral("/usr/sbin/shutdown"));
                dlg.ParamsEdit()->setText(params63);
                dlg.OkButton()->click();
            });
        QVERIFY(ran.has_value());
        QVERIFY(prompt.shown.empty());
        QCOMPARE(std::string(common::FieldText(doc->options.shutdownToolPath)),
                 std::string("/usr/sbin/shutdown"));
        QCOMPARE(std::string(common::FieldText(doc->options.shutdownToolParams)), SjisOf(params63));
        QCOMPARE(common::FieldText(doc->options.shutdownToolParams).size(), size_t(63));
        QCOMPARE(doc->options.notifyPort, 12345);
        // The options are compared as raw bytes in two pieces: from the start up to the path
        // field, and from notifyPort to the end. The two tool fields between them are left out
        // because they are meant to change. A field added between them would escape this check.
        QVERIFY(std::memcmp(&doc->options, &before, offsetof(chimko::AlarmOptions, shutdownToolPath)) == 0);
        QVERIFY(std::memcmp(&doc->options.notifyPort, &before.notifyPort,
                            sizeof before - offsetof(chimko::AlarmOptions, notifyPort)) == 0);
    }

    void everyTextFitsAndScreenshot() {
        FakePrompt prompt;
        CToolSetDlg dlg(prompt);
        dlg.toolPath = "/usr/sbin/shutdown";
        dlg.toolParams = "-h now";
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Lists the controls whose text is cut off. The names are joined into the failure message,
        // one to a line.
        const QStringList clipped = platform::ControlsWithClippedText(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
        QStringList labels;
        for (QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("ソフトパス名")));
        QVERIFY(labels.contains(QStringLiteral("パラメータ")));
        // geometry() is relative to the parent, so it can be compared with the dialog's rectangle
        // for direct children only.
        for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dlg.rect().contains(w->geometry()), qPrintable(w->objectName()));
        // The picture is written only when the variable names a folder, so a plain run leaves no
        // file behind. The folder is made first because save() does not create it.
        if (const QString dir = qEnvironmentVariable("TEST_ARTIFACT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(dlg.grab().save(QDir(dir).filePath(QStringLiteral("tool_settings_dlg.png")), "PNG"));
        }
        dlg.reject();
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included at the end,
// after the class.
QTEST_MAIN(ToolSettingsDlgTest)
#include "tool_settings_dlg_test.moc"
