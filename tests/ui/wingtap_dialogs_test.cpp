// Wingtap's small dialogs: the sender settings and options dialogs round-trip
// distinctive values byte for byte through OK, Cancel changes nothing, the
// checks keep the dialog open, the password stays masked and never reaches a
// label, a caption or a message; the option folder choosers take the folder the
// chooser had open; the version box names the build's version; every text fits.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <functional>

#include "common/build_info.h"
#include "common/fixed_text.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/sjis_text.h"
#include "support/visible_texts.h"
#include "wingtap/store/mail_options.h"
#include "wingtap/store/sender_settings.h"
#include "wingtap/ui/about_dlg.h"
#include "wingtap/ui/mail_option_dlg.h"
#include "wingtap/ui/sender_dlg.h"

using testsupport::SetUtf8;
using testsupport::Sjis;
using testsupport::VisibleTexts;
using wingtap::CMailOptionDlg;
using wingtap::CSenderDlg;
using wingtap::MailOptions;
using wingtap::SenderSettings;

namespace {

// The text mixes plain ASCII with 表 and ソ, whose second Shift-JIS byte is 0x5C, the backslash.
// Code that walks the password byte by byte and treats a backslash as special would damage it. The
// ASCII start "Pw-" lets a test look for part of it in a message whatever the encoding.
const char kPassword[] = "Pw-秘密ソ表-9931";

// Every field uses all the bytes it allows, with double-byte characters whose
// second byte is a backslash, half-width kana, and stale bytes after a
// terminator.
SenderSettings DistinctiveSender() {
    SenderSettings s;
    // The fill puts a non-zero byte everywhere first, so bytes the dialog has no reason to touch
    // hold a known value. An OK that cleared or rewrote them would show up in the memcmp of the
    // round-trip test.
    std::memset(&s, 0x5A, sizeof s);
    // In Shift-JIS ソ and 表 take two bytes each, so 31 pairs make 124 bytes; 能 adds two and the
    // exclamation mark one, 127 in all.
    SetUtf8(s.senderName, QStringLiteral("ソ表").repeated(31).toStdString() + "能!");  // 127 bytes
    SetUtf8(s.senderAddress, std::string(239, 'a') + "@example.jp.test");              // 255 bytes
    SetUtf8(s.smtpServer, "smtp.example.jp:2525");
    SetUtf8(s.pop3Server, "ﾎﾟｯﾌﾟ.example.jp:1110");
    // Exactly 11 bytes are copied: "login", the terminator and "stale". The literal's own closing
    // zero is left out, so the field reads as "login" while non-zero bytes follow its terminator.
    std::memcpy(s.loginName, "login\0stale", 11);
    SetUtf8(s.password, kPassword);
    return s;
}

MailOptions DistinctiveOptions() {
    MailOptions o;
    // As with the sender, the fill makes every byte the dialog should leave alone recognisable.
    // The window position set below is not edited by these tests through the dialog, yet it has to
    // survive an OK.
    std::memset(&o, 0x33, sizeof o);
    o.windowLeft = 321;
    // A negative position checks that the sign survives the round trip.
    o.windowTop = -12;
    SetUtf8(o.editorPath, "/opt/エディタ ソフト/bin/edit");
    SetUtf8(o.bodyFolder, "/home/user/本文 表/");
    SetUtf8(o.attachFolder, std::string(200, 'x') + "/添付/");
    return o;
}

// Finds the dialog by its type among the top-level windows, because run() creates it internally
// and hands out no pointer. Hidden dialogs are skipped; the result is null when none of that type
// is visible. The pointer is good only while the dialog is open.
template <class Dlg>
Dlg* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<Dlg*>(w); dlg && dlg->isVisible()) return dlg;
    }
    return nullptr;
}

// Runs run() (which shows a dialog of type Dlg modally) and lets act work the
// dialog once it shows; a dialog act leaves open is cancelled after a generous
// time so that a fault fails the test instead of hanging it.
template <class Dlg>
bool RunModal(const std::function<bool()>& run, const std::function<void(Dlg&)>& act) {
    bool acted = false;
    // The zero timer cannot fire before an event loop runs, and run() starts one when it shows the
    // dialog modally. So act works inside the blocked call to run(), and act has to close the
    // dialog for run() to return.
    QTimer::singleShot(0, [&] {
        if (Dlg* dlg = OpenDialog<Dlg>()) {
            acted = true;
            act(*dlg);
        }
    });
    // This timer is a local object, so leaving the function stops it and it cannot reject a dialog
    // that a later call opens. It finds the dialog anew when it fires, since by then the one act
    // worked on may be gone.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (Dlg* dlg = OpenDialog<Dlg>()) dlg->done(QDialog::Rejected);
    });
    safety.start(30000);
    const bool ok = run();
    if (!acted) qWarning("the dialog did not show");
    // True needs both an accepted dialog and an act that ran. A cancelled dialog therefore gives
    // false, which is why the Cancel tests do not wrap this call in QVERIFY.
    return ok && acted;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, in the order declared. The tests share no
// members: each builds its own prompt, settings and dialogs, so they can be reordered or run
// singly. A new test must be declared here as a slot to run at all.
class WingtapDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void senderRoundTripKeepsEveryByte();
    void senderEditsReachTheSettings();
    void senderCancelChangesNothing();
    void senderChecksKeepTheDialogOpen();
    void passwordIsMaskedAndNeverShown();
    void optionsRoundTripAndCancel();
    void optionFolderChoosersTakeTheOpenFolder();
    void optionEditorChooser();
    void versionBoxNamesTheBuild();
    void everyTextFits();
};

void WingtapDialogsTest::senderRoundTripKeepsEveryByte() {
    FakePrompt prompt;
    const SenderSettings original = DistinctiveSender();
    SenderSettings edited = original;
    // OK is clicked with no edit made, so whatever differs afterwards was changed by loading and
    // saving alone.
    QVERIFY(RunModal<CSenderDlg>([&] { return CSenderDlg::Edit(nullptr, edited, prompt); },
                                 [](CSenderDlg& d) { d.OkButton()->click(); }));
    // Untouched fields come back byte for byte, stale bytes after a terminator included.
    QCOMPARE(std::memcmp(&original, &edited, sizeof edited), 0);
    QVERIFY(prompt.shown.empty());
}

void WingtapDialogsTest::senderEditsReachTheSettings() {
    FakePrompt prompt;
    SenderSettings s = DistinctiveSender();
    // 63 double-byte characters make 126 bytes and the "x" makes 127, the most the field takes.
    // One byte more is refused, as senderChecksKeepTheDialogOpen shows with 64 of them.
    const QString longName = QStringLiteral("表").repeated(63) + QStringLiteral("x");  // 127 bytes
    QVERIFY(RunModal<CSenderDlg>(
        [&] { return CSenderDlg::Edit(nullptr, s, prompt); },
        [&](CSenderDlg& d) {
            d.FieldEdit(CSenderDlg::kSenderName)->setText(longName);
            d.FieldEdit(CSenderDlg::kSmtpServer)->setText(QStringLiteral("127.0.0.1:25"));
            d.FieldEdit(CSenderDlg::kPassword)->setText(QStringLiteral("新しい-pw"));
            // An emptied edit must empty the field, not count as untouched. The old content
            // "login" would otherwise come back.
            d.FieldEdit(CSenderDlg::kLoginName)->setText(QString());
            d.OkButton()->click();
        }));
    // The fields hold Shift-JIS while the edits hold Unicode, so the expected text is converted
    // before the comparison.
    QCOMPARE(std::string(common::FieldText(s.senderName)), Sjis(longName.toStdString()));
    QCOMPARE(std::string(common::FieldText(s.smtpServer)), std::string("127.0.0.1:25"));
    QCOMPARE(std::string(common::FieldText(s.password)), Sjis("新しい-pw"));
    QCOMPARE(std::string(common::FieldText(s.loginName)), std::string());
    // The field that was not touched keeps its value.
    QCOMPARE(std::string(common::FieldText(s.pop3Server)), Sjis("ﾎﾟｯﾌﾟ.example.jp:1110"));
}

void WingtapDialogsTest::senderCancelChangesNothing() {
    FakePrompt prompt;
    const SenderSettings original = DistinctiveSender();
    SenderSettings s = original;
    RunModal<CSenderDlg>(
        [&] { return CSenderDlg::Edit(nullptr, s, prompt); },
        [](CSenderDlg& d) {
            // Relies on the field numbers running from 0 to kFieldCount - 1 without gaps. Every
            // edit is changed, so a field written before OK would be caught whichever it is.
            for (int i = 0; i < CSenderDlg::kFieldCount; ++i) {
                d.FieldEdit(static_cast<CSenderDlg::Field>(i))->setText(QStringLiteral("changed"));
            }
            d.CancelButton()->click();
        });
    QCOMPARE(std::memcmp(&original, &s, sizeof s), 0);
}

void WingtapDialogsTest::senderChecksKeepTheDialogOpen() {
    struct Case {
        CSenderDlg::Field field;
        QString text;
        std::string message;
    } cases[] = {
        // 128 bytes in a 127-byte field (the edit's own bound counts characters).
        {CSenderDlg::kSenderName, QStringLiteral("表").repeated(64), platform::MaxCharsText(127)},
        {CSenderDlg::kPop3Server, QStringLiteral("ｱ").repeated(126) + QStringLiteral("表"),
         platform::MaxCharsText(127)},
        // A character Shift-JIS cannot hold.
        {CSenderDlg::kSenderAddress, QStringLiteral("a😀@example.jp"), ""},
    };
    for (const Case& c : cases) {
        FakePrompt prompt;
        CSenderDlg dlg(prompt);
        const SenderSettings original = DistinctiveSender();
        dlg.LoadFrom(original);
        dlg.FieldEdit(c.field)->setText(c.text);
        // The result is set beforehand so that an Accepted found later can only come from
        // accept(). The dialog is never shown here; accept() is called directly, with no event
        // loop.
        dlg.setResult(QDialog::Rejected);
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(prompt.shown.size(), size_t(1));
        if (!c.message.empty()) QCOMPARE(prompt.shown[0].text, c.message);
        // SaveTo after a refused accept must give back the loaded settings. The refused text is
        // still in the edit at this point, so this also shows that SaveTo does not read the edits
        // directly.
        SenderSettings s = original;
        dlg.SaveTo(s);
        QCOMPARE(std::memcmp(&original, &s, sizeof s), 0);
    }
}

void WingtapDialogsTest::passwordIsMaskedAndNeverShown() {
    FakePrompt prompt;
    CSenderDlg dlg(prompt);
    dlg.LoadFrom(DistinctiveSender());
    // The dialog has to be on screen before its visible texts are collected; controls of an
    // unshown dialog do not count as visible in Qt.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLineEdit* pw = dlg.FieldEdit(CSenderDlg::kPassword);
    QCOMPARE(pw->echoMode(), QLineEdit::Password);
    QCOMPARE(pw->text(), QString::fromUtf8(kPassword));
    const QString secret = QString::fromUtf8(kPassword);
    for (const QString& t : VisibleTexts(&dlg)) QVERIFY2(!t.contains(secret), qPrintable(t));
    // The other fields are shown in clear; only the password edit masks.
    for (int i = 0; i < CSenderDlg::kPassword; ++i) {
        QCOMPARE(dlg.FieldEdit(static_cast<CSenderDlg::Field>(i))->echoMode(), QLineEdit::Normal);
    }
    // A refused password is reported without its text.
    pw->setText(secret + QStringLiteral("😀"));
    dlg.accept();
    QCOMPARE(prompt.shown.size(), size_t(1));
    QVERIFY(prompt.shown[0].text.find(kPassword) == std::string::npos);
    // Looking for the ASCII start as well catches a message that quotes only part of the password
    // or quotes it in another encoding.
    QVERIFY(prompt.shown[0].text.find("Pw-") == std::string::npos);
    dlg.reject();
}

void WingtapDialogsTest::optionsRoundTripAndCancel() {
    FakePrompt prompt;
    const MailOptions original = DistinctiveOptions();
    // The three runs below work on the same object. The first two must leave it equal to the
    // original, so the third starts from known values.
    MailOptions o = original;
    QVERIFY(RunModal<CMailOptionDlg>([&] { return CMailOptionDlg::Edit(nullptr, o, "/prog/", prompt); },
                                     [](CMailOptionDlg& d) { d.OkButton()->click(); }));
    QCOMPARE(std::memcmp(&original, &o, sizeof o), 0);

    RunModal<CMailOptionDlg>([&] { return CMailOptionDlg::Edit(nullptr, o, "/prog/", prompt); },
                             [](CMailOptionDlg& d) {
                                 d.FieldEdit(CMailOptionDlg::kEditorPath)->setText(QStringLiteral("/x"));
                                 d.CancelButton()->click();
                             });
    QCOMPARE(std::memcmp(&original, &o, sizeof o), 0);

    QVERIFY(RunModal<CMailOptionDlg>(
        [&] { return CMailOptionDlg::Edit(nullptr, o, "/prog/", prompt); },
        [](CMailOptionDlg& d) {
            d.FieldEdit(CMailOptionDlg::kBodyFolder)->setText(QStringLiteral("/本文/"));
            d.FieldEdit(CMailOptionDlg::kEditorPath)->setText(QString());
            d.OkButton()->click();
        }));
    QCOMPARE(std::string(common::FieldText(o.bodyFolder)), Sjis("/本文/"));
    QCOMPARE(std::string(common::FieldText(o.editorPath)), std::string());
    // Only two fields were edited in this run; the third folder and the window position must come
    // through the same OK unchanged.
    QCOMPARE(std::string(common::FieldText(o.attachFolder)),
             std::string(common::FieldText(original.attachFolder)));
    QCOMPARE(o.windowLeft, 321);
    QCOMPARE(o.windowTop, -12);
}

void WingtapDialogsTest::optionFolderChoosersTakeTheOpenFolder() {
    // The answer is cut after its last slash. The name behind it does not matter: the placeholder
    // text and a real file such as "file.txt" both leave just the folder.
    QCOMPARE(wingtap::FolderOfChooserAnswer("/home/u/本文/(現在開いているフォルダを選択)"),
             std::string("/home/u/本文/"));
    QCOMPARE(wingtap::FolderOfChooserAnswer("/home/u/a b/file.txt"), std::string("/home/u/a b/"));

    FakePrompt prompt;
    CMailOptionDlg dlg(prompt, "/prog dir/");
    dlg.LoadFrom(DistinctiveOptions());
    dlg.FieldEdit(CMailOptionDlg::kEditorPath)->setText(QStringLiteral("/typed/editor"));
    // Queues one answer for the fake prompt. The first chooser uses it up, so the second one below
    // finds none and counts as cancelled.
    prompt.files.push_back(std::string("/data/添付 先/(現在開いているフォルダを選択)"));
    dlg.ChooseButton(CMailOptionDlg::kAttachFolder)->click();
    QCOMPARE(prompt.fileRequests.size(), size_t(1));
    const platform::FileDialogRequest& req = prompt.fileRequests[0];
    // The chooser starts in the folder given to the constructor, although the attachment field
    // already holds a folder of its own.
    QCOMPARE(req.initialFolder, std::string("/prog dir/"));
    // The default name is the placeholder that the queued answer ends with. Confirming the chooser
    // without picking a file thus returns the open folder plus this name, which is then cut off.
    QCOMPARE(req.defaultName, std::string("(現在開いているフォルダを選択)"));
    QCOMPARE(req.title, std::string("添付ファイルの選択用フォルダ"));
    QCOMPARE(dlg.FieldEdit(CMailOptionDlg::kAttachFolder)->text(), QStringLiteral("/data/添付 先/"));
    // What was typed before the chooser opened is kept.
    QCOMPARE(dlg.FieldEdit(CMailOptionDlg::kEditorPath)->text(), QStringLiteral("/typed/editor"));

    // A cancelled chooser leaves the field as it was.
    dlg.ChooseButton(CMailOptionDlg::kBodyFolder)->click();
    QCOMPARE(prompt.fileRequests.back().title, std::string("本文ファイルの選択用フォルダ"));
    QCOMPARE(dlg.FieldEdit(CMailOptionDlg::kBodyFolder)->text(), QStringLiteral("/home/user/本文 表/"));
}

void WingtapDialogsTest::optionEditorChooser() {
    FakePrompt prompt;
    CMailOptionDlg dlg(prompt, "/prog/");
    dlg.LoadFrom(DistinctiveOptions());
    prompt.files.push_back(std::string("/usr/bin/my editor"));
    dlg.ChooseButton(CMailOptionDlg::kEditorPath)->click();
    QCOMPARE(prompt.fileRequests.back().title, std::string("メール編集で使用するテキストエディタの選択"));
    QVERIFY(prompt.fileRequests.back().mustExist);
    // Unlike the folder fields, the editor field takes the whole answer, file name and space
    // included.
    QCOMPARE(dlg.FieldEdit(CMailOptionDlg::kEditorPath)->text(), QStringLiteral("/usr/bin/my editor"));
    dlg.accept();
    MailOptions o = DistinctiveOptions();
    // SaveTo comes after accept(), which takes the texts over from the edits. The target starts
    // with another editor path, so the match proves that the field was written.
    dlg.SaveTo(o);
    QCOMPARE(std::string(common::FieldText(o.editorPath)), std::string("/usr/bin/my editor"));
}

void WingtapDialogsTest::versionBoxNamesTheBuild() {
    wingtap::CAboutDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Wingtapのﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(dlg.VersionLabel()->text(),
             QStringLiteral("Wingtap Version ") + QString::fromUtf8(buildinfo::kWingtapVersion));
    // Pins the version itself, while the check above follows the constant. A new version number
    // has to be entered here too.
    QCOMPARE(QString::fromUtf8(buildinfo::kWingtapVersion), QStringLiteral("1.02"));
}

void WingtapDialogsTest::everyTextFits() {
    FakePrompt prompt;
    CSenderDlg sender(prompt);
    CMailOptionDlg options(prompt, "/prog/");
    wingtap::CAboutDlg about;
    // The list type is spelled out because the three pointers have different classes and no common
    // type could be deduced.
    for (QDialog* d : std::initializer_list<QDialog*>{&sender, &options, &about}) {
        const QStringList clipped = platform::ControlsWithClippedText(d);
        QVERIFY2(clipped.isEmpty(), qPrintable(d->windowTitle() + ": " + clipped.join(QStringLiteral("; "))));
        // Every control carries the dialog font.
        for (const QWidget* w : d->findChildren<const QWidget*>()) {
            if (qobject_cast<const QLabel*>(w) || qobject_cast<const QPushButton*>(w) ||
                qobject_cast<const QLineEdit*>(w)) {
                QCOMPARE(w->font(), d->font());
            }
        }
    }
}

// The macro supplies main() with the application object that widgets need. The moc include after
// it is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WingtapDialogsTest)
#include "wingtap_dialogs_test.moc"
