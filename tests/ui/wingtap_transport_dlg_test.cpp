// The "暗号化と認証" dialog and its way in: every setting round-trips through
// OK byte for byte, edits reach the settings, Cancel changes nothing, the
// checks keep the dialog open, the password stays masked, the browse button
// takes the chosen file; the sender settings dialog keeps the geometry of its
// template and gains one button that opens the dialog; the main window writes
// the transport file only when OK changed it (or to replace one it could not
// use); an alarm-mail start sends with the settings of the file.
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "common/fixed_text.h"
#include "peers/fake_mail_server.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/file_checks.h"
#include "support/modal_dialog.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "support/visible_texts.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/engine/transport_presets.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/wingtap_doc.h"
#include "wingtap/ui/main_frame.h"
#include "wingtap/ui/sender_dlg.h"
#include "wingtap/ui/transport_dlg.h"
#include "wingtap/ui/wingtap_view.h"

using testsupport::ModeOf;
using testsupport::RunModal;
using testsupport::SetUtf8;
using testsupport::Sjis;
using testsupport::VisibleTexts;
using wingtap::CMailTransportDlg;
using wingtap::CSenderDlg;
using wingtap::MailTransportSettings;
using wingtap::SenderSettings;
using wingtap::SmtpAuthMethod;
using wingtap::TransportMode;

namespace {

// Starts with ASCII so that "Tp-" can be searched for in messages, and holds characters whose
// second Shift-JIS byte is a backslash.
const char kPassword[] = "Tp-秘密ソ表-4417";

// Every setting away from its default; the user name holds a byte that is no
// Shift-JIS character, which an OK without edits must keep.
MailTransportSettings Distinctive(const std::string& caFile) {
    MailTransportSettings t;
    t.smtpMode = TransportMode::StartTls;
    t.pop3Mode = TransportMode::Tls;
    t.popBeforeSmtp = false;
    t.smtpAuth = SmtpAuthMethod::Plain;
    t.allowClearAuth = true;
    // 0x81 opens a double-byte character in Shift-JIS, but here it is the last byte, so it has no
    // partner. Converting the name to Unicode and back cannot restore such bytes; an unedited
    // field has to keep the original ones.
    t.authUser = Sjis("ソ表") + "\xA0user\x81";
    t.authPassword = Sjis(kPassword);
    t.extraCaFile = Sjis(caFile);
    // Both commands have closed quotes, so accept() can split them into words. The unclosed ones
    // in checksKeepTheDialogOpen are refused.
    t.passwordCommand = Sjis("pass show 'メール/smtp'");
    t.tokenCommand = Sjis("/home/me/bin/get-token --user \"a b\"");
    t.useKeyring = true;
    return t;
}

// The settings hold strings of varying length, so they are compared by value and not by memcmp as
// the fixed-size sender settings are.
bool Same(const MailTransportSettings& a, const MailTransportSettings& b) {
    return wingtap::SameTransport(a, b);
}

// A program folder with its document and main window.
struct Program {
    // The order of the members matters: they are destroyed from last to first, so the frame goes
    // before the document and the prompt it was built with, and the folder goes last.
    TempDir dir;
    FakePrompt prompt;
    std::unique_ptr<wingtap::CWingtapDoc> doc;
    std::unique_ptr<wingtap::CMainFrame> frame;

    // Files that the start is to read must be in dir before this call. The command line is applied
    // before the frame is built, so the frame finds the document already set up. Call it once per
    // Program; a second call would replace the document under the old frame.
    void Start(const std::string& commandLine = {}) {
        doc = std::make_unique<wingtap::CWingtapDoc>(dir / "Wingtap", commandLine);
        wingtap::ApplyCommandLine(*doc);
        frame = std::make_unique<wingtap::CMainFrame>(*doc, prompt);
    }
    std::string TransportPath() const { return dir / wingtap::kMailTransportFileName; }
    // Runs the frame's sender settings command: act works the transport
    // dialog (null: it is not opened), then the sender dialog takes senderOk.
    bool SenderCommand(const std::function<void(CMailTransportDlg&)>& act, bool senderOk) {
        // Two modal loops are nested here. OnCommand blocks until the sender dialog closes; inside
        // it the click on the transport button blocks until the transport dialog closes. The
        // transport dialog is therefore done before the sender's OK or Cancel is clicked.
        std::optional<bool> ran = RunModal<CSenderDlg>(
            [&] {
                frame->OnCommand(wingtap::WingtapCommand::SenderSettings);
                return true;
            },
            [&](CSenderDlg& d) {
                // An empty std::function tests as false, so passing nullptr skips the transport
                // dialog altogether.
                if (act) {
                    RunModal<CMailTransportDlg>(
                        [&] {
                            d.TransportButton()->click();
                            return true;
                        },
                        act);
                }
                (senderOk ? d.OkButton() : d.CancelButton())->click();
            });
        // The inner function returns true whatever button was used, so the value says nothing.
        // Callers learn only that the command ran its dialog, and check the effect on the file or
        // the document.
        return ran.has_value();
    }
};

}  // namespace

// Each slot is run as a separate test and sets up its own prompt, dialogs and folders. Tests that
// need the whole program use Program; the others drive the dialogs directly through Edit, or
// through LoadFrom, accept and SaveTo.
class WingtapTransportDlgTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryValue();
    void everyChoiceReachesTheSettings();
    void cancelChangesNothing();
    void checksKeepTheDialogOpen();
    void passwordIsMaskedAndNeverShown();
    void browseTakesTheChosenFile();
    void settingsNotInUseCannotBeEdited();
    void warnsWhereThePop3PasswordGoesInClearFirst();
    void senderDialogKeepsItsLayoutAndGainsOneButton();
    void senderButtonOpensTheTransportDialog();
    void frameWritesTheFileOnlyWhenOkChangesIt();
    void alarmMailStartSendsWithTheFileSettings();
    void everyTextFits();
    void presetsFillTheConnectionAndTheServer();
    void tokenMechanismNeedsItsCommand();
};

void WingtapTransportDlgTest::roundTripKeepsEveryValue() {
    TempDir dir;
    // The path contains a space and names a real file, so the round trip covers a path that needs
    // care.
    dir.Write("extra ca.pem", "pem");
    FakePrompt prompt;
    const MailTransportSettings original = Distinctive(dir / "extra ca.pem");
    MailTransportSettings t = original;
    const std::optional<bool> ok =
        RunModal<CMailTransportDlg>([&] { return CMailTransportDlg::Edit(nullptr, t, prompt); },
                                    [](CMailTransportDlg& d) { d.OkButton()->click(); });
    QVERIFY(ok.has_value() && *ok);
    QVERIFY(Same(t, original));
    QVERIFY(prompt.shown.empty());

    // A certificate file kept from before is not checked again.
    MailTransportSettings gone = Distinctive("/no/such/ca.pem");
    CMailTransportDlg dlg(prompt);
    dlg.LoadFrom(gone);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(prompt.shown.empty());
}

void WingtapTransportDlgTest::everyChoiceReachesTheSettings() {
    TempDir dir;
    dir.Write("ca.pem", "pem");
    FakePrompt prompt;
    for (int smtp = 0; smtp < 3; ++smtp) {
        // Three SMTP modes times four mechanisms give 12 rounds. OAUTHBEARER is not among these
        // four, since accept() would refuse it without a token command; it has its own test below.
        for (int auth = 0; auth < 4; ++auth) {
            // Mixes the remaining settings in without more loops. With smtp 2 and auth 3 this is 5
            // % 3 = 2; for a fixed smtp, auth 0 to 2 already passes through all three POP3 modes.
            const int pop3 = (smtp + auth) % 3;
            const bool popBefore = auth % 2 == 0;
            const bool clear = smtp != 1;
            CMailTransportDlg dlg(prompt);
            dlg.LoadFrom(MailTransportSettings{});
            dlg.SmtpModeCombo()->setCurrentIndex(smtp);
            dlg.PopBeforeSmtpCheck()->setChecked(popBefore);
            dlg.Pop3ModeCombo()->setCurrentIndex(pop3);
            dlg.SmtpAuthCombo()->setCurrentIndex(auth);
            dlg.AllowClearAuthCheck()->setChecked(clear);
            dlg.TextEdit(CMailTransportDlg::kAuthUser)->setText(QStringLiteral("利用者%1").arg(auth));
            dlg.TextEdit(CMailTransportDlg::kAuthPassword)->setText(QStringLiteral("pw-%1").arg(smtp));
            // The path differs from the loaded one, so accept() looks for the file. That is why
            // ca.pem was written first.
            dlg.TextEdit(CMailTransportDlg::kExtraCaFile)->setText(QString::fromStdString(dir / "ca.pem"));
            dlg.accept();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            // The target starts with other texts than the ones entered, so a text that SaveTo
            // skipped would still show its old value.
            MailTransportSettings t = Distinctive("/x");
            dlg.SaveTo(t);
            // The combos are set by index and read back as enum values, which ties the order of
            // their items to the order of the enums. Moving an item without its enum value fails
            // here.
            QCOMPARE(static_cast<int>(t.smtpMode), smtp);
            QCOMPARE(static_cast<int>(t.pop3Mode), pop3);
            QCOMPARE(t.popBeforeSmtp, popBefore);
            QCOMPARE(static_cast<int>(t.smtpAuth), auth);
            QCOMPARE(t.allowClearAuth, clear);
            QCOMPARE(t.authUser, Sjis("利用者" + std::to_string(auth)));
            QCOMPARE(t.authPassword, "pw-" + std::to_string(smtp));
            QCOMPARE(t.extraCaFile, dir / "ca.pem");
        }
    }
    // Emptied texts are empty.
    CMailTransportDlg dlg(prompt);
    dlg.LoadFrom(Distinctive("/x"));
    // The command edits are cleared too. The loaded mechanism is Plain, which needs no token
    // command, and an empty certificate path is not looked up, so accept() goes through.
    for (int i = 0; i < CMailTransportDlg::kTextFieldCount; ++i) {
        dlg.TextEdit(static_cast<CMailTransportDlg::TextField>(i))->clear();
    }
    dlg.accept();
    MailTransportSettings t = Distinctive("/x");
    dlg.SaveTo(t);
    QVERIFY(t.authUser.empty() && t.authPassword.empty() && t.extraCaFile.empty());
    // The same prompt served all 12 rounds and the last dialog, so this one check covers every
    // accept() above.
    QVERIFY(prompt.shown.empty());
}

void WingtapTransportDlgTest::cancelChangesNothing() {
    FakePrompt prompt;
    const MailTransportSettings original = Distinctive("/etc/ca.pem");
    MailTransportSettings t = original;
    const std::optional<bool> ok =
        RunModal<CMailTransportDlg>([&] { return CMailTransportDlg::Edit(nullptr, t, prompt); },
                                    [](CMailTransportDlg& d) {
                                        // One combo, one check box and one text are changed, a
                                        // sample of each kind of control.
                                        d.SmtpModeCombo()->setCurrentIndex(0);
                                        d.PopBeforeSmtpCheck()->setChecked(true);
                                        d.TextEdit(CMailTransportDlg::kAuthPassword)->setText("changed");
                                        d.CancelButton()->click();
                                    });
    // The optional holds what Edit returned: a value of false is a cancelled dialog, which differs
    // from having no value at all.
    QVERIFY(ok.has_value() && !*ok);
    QVERIFY(Same(t, original));
}

void WingtapTransportDlgTest::checksKeepTheDialogOpen() {
    struct Case {
        CMailTransportDlg::TextField field;
        QString text;
        std::string message;  // empty: any message that does not show the text
    } cases[] = {
        // 128 bytes in a 127-byte field (the edit's own bound counts characters).
        {CMailTransportDlg::kAuthUser, QStringLiteral("表").repeated(64), platform::MaxCharsText(127)},
        {CMailTransportDlg::kAuthPassword, QStringLiteral("ｱ").repeated(126) + QStringLiteral("表"),
         platform::MaxCharsText(127)},
        {CMailTransportDlg::kExtraCaFile, QStringLiteral("/") + QStringLiteral("証").repeated(128),
         platform::MaxCharsText(255)},
        // A character Shift-JIS cannot hold.
        {CMailTransportDlg::kAuthPassword, QStringLiteral("Tp-秘密😀"), ""},
        {CMailTransportDlg::kExtraCaFile, QStringLiteral("/no/such/ca.pem"),
         "指定された CA 証明書ファイルが存在しません。"},
        {CMailTransportDlg::kPasswordCommand, QStringLiteral("表").repeated(96), platform::MaxCharsText(191)},
        // Words that cannot be split: nothing would run.
        {CMailTransportDlg::kPasswordCommand, QStringLiteral("pass show 'mail"), ""},
        {CMailTransportDlg::kTokenCommand, QStringLiteral("get-token \"x"), ""},
    };
    for (const Case& c : cases) {
        FakePrompt prompt;
        CMailTransportDlg dlg(prompt);
        const MailTransportSettings original = Distinctive("/etc/ca.pem");
        dlg.LoadFrom(original);
        // A valid change goes along with the bad text. If accept() took over settings one at a
        // time before all checks had passed, this one would slip into the result.
        dlg.SmtpModeCombo()->setCurrentIndex(0);
        dlg.TextEdit(c.field)->setText(c.text);
        dlg.setResult(QDialog::Rejected);
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(prompt.shown.size(), size_t(1));
        if (!c.message.empty()) QCOMPARE(prompt.shown[0].text, c.message);
        // Applies to every case, as the password edit holds a text with "Tp-" unless the case
        // replaces it. The emoji case matters most, because there the refused text is itself a
        // password.
        QVERIFY(prompt.shown[0].text.find("Tp-") == std::string::npos);
        MailTransportSettings t = original;
        dlg.SaveTo(t);
        QVERIFY(Same(t, original));  // the combo change was not taken either
    }
}

void WingtapTransportDlgTest::passwordIsMaskedAndNeverShown() {
    FakePrompt prompt;
    CMailTransportDlg dlg(prompt);
    dlg.LoadFrom(Distinctive("/etc/ca.pem"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLineEdit* pw = dlg.TextEdit(CMailTransportDlg::kAuthPassword);
    QCOMPARE(pw->echoMode(), QLineEdit::Password);
    QCOMPARE(pw->text(), QString::fromUtf8(kPassword));
    // With this policy the edit does not open its standard context menu; Qt leaves the request to
    // the parent widget.
    QCOMPARE(pw->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(dlg.TextEdit(CMailTransportDlg::kAuthUser)->echoMode(), QLineEdit::Normal);
    // Searches for the middle of the password, so showing only a part of it fails as well.
    for (const QString& t : VisibleTexts(&dlg)) QVERIFY2(!t.contains(QStringLiteral("秘密")), qPrintable(t));
    dlg.reject();
}

void WingtapTransportDlgTest::browseTakesTheChosenFile() {
    FakePrompt prompt;
    CMailTransportDlg dlg(prompt);
    dlg.LoadFrom(Distinctive("/etc/ssl/mine/old.pem"));
    // Typed but not yet accepted. Opening the chooser must not reload the edits from the loaded
    // settings, or this text would be lost.
    dlg.TextEdit(CMailTransportDlg::kAuthUser)->setText(QStringLiteral("typed"));
    prompt.files.push_back(std::string("/home/u/認証 局/ca.crt"));
    dlg.BrowseButton()->click();
    QCOMPARE(prompt.fileRequests.size(), size_t(1));
    const platform::FileDialogRequest& req = prompt.fileRequests[0];
    // The chooser opens where the current file lies: "/etc/ssl/mine/old.pem" is cut after its last
    // slash.
    QCOMPARE(req.initialFolder, std::string("/etc/ssl/mine/"));
    QVERIFY(req.mustExist);
    QVERIFY(req.filter.find("*.pem") != std::string::npos);
    QCOMPARE(dlg.TextEdit(CMailTransportDlg::kExtraCaFile)->text(), QStringLiteral("/home/u/認証 局/ca.crt"));
    QCOMPARE(dlg.TextEdit(CMailTransportDlg::kAuthUser)->text(), QStringLiteral("typed"));
    // A cancelled chooser leaves the field; an empty field starts in the system's folder.
    dlg.TextEdit(CMailTransportDlg::kExtraCaFile)->clear();
    // The single queued answer was used by the first click, so this chooser returns nothing and
    // the emptied field has to stay empty.
    dlg.BrowseButton()->click();
    QCOMPARE(prompt.fileRequests.back().initialFolder, std::string("/etc/ssl/certs/"));
    QCOMPARE(dlg.TextEdit(CMailTransportDlg::kExtraCaFile)->text(), QString());
}

void WingtapTransportDlgTest::settingsNotInUseCannotBeEdited() {
    FakePrompt prompt;
    CMailTransportDlg dlg(prompt);
    dlg.LoadFrom(MailTransportSettings{});  // POP3 login on, no AUTH
    QVERIFY(dlg.Pop3ModeCombo()->isEnabled());
    QVERIFY(!dlg.AllowClearAuthCheck()->isEnabled());
    QVERIFY(!dlg.TextEdit(CMailTransportDlg::kAuthUser)->isEnabled());
    QVERIFY(!dlg.TextEdit(CMailTransportDlg::kAuthPassword)->isEnabled());
    // Turns both conditions round at once. The POP3 mode follows the POP3 login, while the
    // clear-text permission and the user name and password follow the choice of a mechanism, so
    // the first goes off as the others come on.
    dlg.PopBeforeSmtpCheck()->setChecked(false);
    dlg.SmtpAuthCombo()->setCurrentIndex(static_cast<int>(SmtpAuthMethod::Auto));
    QVERIFY(!dlg.Pop3ModeCombo()->isEnabled());
    QVERIFY(dlg.AllowClearAuthCheck()->isEnabled());
    QVERIFY(dlg.TextEdit(CMailTransportDlg::kAuthUser)->isEnabled());
    QVERIFY(dlg.TextEdit(CMailTransportDlg::kAuthPassword)->isEnabled());
    // The certificate file and the SMTP mode stay open to editing here even with the POP3 login
    // off, since the SMTP connection can still be encrypted.
    QVERIFY(dlg.TextEdit(CMailTransportDlg::kExtraCaFile)->isEnabled());
    QVERIFY(dlg.SmtpModeCombo()->isEnabled());
}

void WingtapTransportDlgTest::warnsWhereThePop3PasswordGoesInClearFirst() {
    FakePrompt prompt;
    CMailTransportDlg dlg(prompt);
    dlg.show();
    // Taken from the untouched dialog as the normal wording. The later steps compare with it to
    // see that the label returned to exactly this text.
    const QString clearAuth = dlg.ClearAuthWarning()->text();
    QVERIFY(clearAuth.contains(QStringLiteral("暗号化されずに送られます")));
    // Reads the label anew at every call, so it tells the state after the latest change.
    auto pop3Warning = [&] { return dlg.ClearAuthWarning()->text().contains(QStringLiteral("POP3")); };

    // STARTTLS with AUTH and no password of its own after a clear POP3 login.
    dlg.LoadFrom(MailTransportSettings{});
    // The special wording needs all of these together: POP3 login on, its connection in clear,
    // STARTTLS for SMTP, a mechanism chosen and no password entered for it. The login password has
    // then crossed the network in clear before SMTP encrypts anything.
    dlg.SmtpModeCombo()->setCurrentIndex(static_cast<int>(TransportMode::StartTls));
    dlg.SmtpAuthCombo()->setCurrentIndex(static_cast<int>(SmtpAuthMethod::Plain));
    QVERIFY(pop3Warning());
    QVERIFY(dlg.ClearAuthWarning()->isEnabled());
    // Checked while the special wording is on the label, as a different text may need more room
    // than the normal one.
    QVERIFY2(platform::ControlsWithClippedText(&dlg).isEmpty(),
             qPrintable(platform::ControlsWithClippedText(&dlg).join(QStringLiteral("; "))));

    // Each change that keeps the password off the clear wire takes the warning back.
    dlg.Pop3ModeCombo()->setCurrentIndex(static_cast<int>(TransportMode::Tls));
    QCOMPARE(dlg.ClearAuthWarning()->text(), clearAuth);
    dlg.Pop3ModeCombo()->setCurrentIndex(static_cast<int>(TransportMode::Plain));
    QVERIFY(pop3Warning());
    dlg.PopBeforeSmtpCheck()->setChecked(false);
    QCOMPARE(dlg.ClearAuthWarning()->text(), clearAuth);
    dlg.PopBeforeSmtpCheck()->setChecked(true);
    dlg.TextEdit(CMailTransportDlg::kAuthPassword)->setText(QStringLiteral("own"));
    QCOMPARE(dlg.ClearAuthWarning()->text(), clearAuth);
    dlg.TextEdit(CMailTransportDlg::kAuthPassword)->clear();
    QVERIFY(pop3Warning());
    // With SMTP itself in clear, the normal wording already tells the user that the password is
    // sent unencrypted.
    dlg.SmtpModeCombo()->setCurrentIndex(static_cast<int>(TransportMode::Plain));
    QCOMPARE(dlg.ClearAuthWarning()->text(), clearAuth);
}

void WingtapTransportDlgTest::senderDialogKeepsItsLayoutAndGainsOneButton() {
    FakePrompt prompt;
    CSenderDlg dlg(prompt);
    // The template of dialog 131 as it was before the button: labels at
    // (8, y + 2, 70, 8), edits at (80, y, 144, 13) for y = 10 + 17 i, OK and
    // Cancel at (118, 115) and (174, 115), 50 x 14, client 232 x 136.
    QDialog scratch;
    // The expected places are computed by the same template class with the same font, so the
    // comparison is in pixels but does not depend on the font size of the machine.
    platform::DialogTemplate t(&scratch, platform::TemplateDialogFont(), 232, 136);
    QCOMPARE(dlg.size(), t.ClientSize());
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    QCOMPARE(labels.size(), int(CSenderDlg::kFieldCount));
    for (int i = 0; i < CSenderDlg::kFieldCount; ++i) {
        // For example, the row with i = 3 has y = 10 + 51 = 61, with its edit at 61 and its label
        // at 63.
        const int y = 10 + 17 * i;
        QCOMPARE(dlg.FieldEdit(static_cast<CSenderDlg::Field>(i))->geometry(), t.Rect(80, y, 144, 13));
        // findChildren lists the labels in the order they were added, so labels[i] belongs to
        // field i only while the dialog creates them in field order. The count checked above makes
        // sure that no other label shifts the list.
        QCOMPARE(labels[i]->geometry(), t.Rect(8, y + 2, 70, 8));
    }
    QCOMPARE(dlg.OkButton()->geometry(), t.Rect(118, 115, 50, 14));
    QCOMPARE(dlg.CancelButton()->geometry(), t.Rect(174, 115, 50, 14));

    // One added button, shown once there are transport settings to edit,
    // inside the dialog and clear of every other control.
    QCOMPARE(dlg.findChildren<QPushButton*>().size(), 3);
    QPushButton* b = dlg.TransportButton();
    // The dialog is not shown, so isVisible() would be false for every control. isHidden() tells
    // whether the button itself was hidden.
    QVERIFY(b->isHidden());
    dlg.SetTransport(MailTransportSettings{});
    QVERIFY(!b->isHidden());
    QCOMPARE(b->text(), QStringLiteral("暗号化と認証(&T)..."));
    QVERIFY(QRect(QPoint(0, 0), dlg.size()).contains(b->geometry()));
    // Only direct children are compared, because geometry() is relative to the parent: widgets
    // deeper down use other coordinates. Children that are windows of their own are passed over
    // for the same reason.
    for (QWidget* w : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w != b && !w->isWindow())
            QVERIFY2(!w->geometry().intersects(b->geometry()), qPrintable(w->objectName()));
    }
    // Checked again after SetTransport, since revealing the button must not enlarge the dialog.
    QCOMPARE(dlg.size(), t.ClientSize());
}

void WingtapTransportDlgTest::senderButtonOpensTheTransportDialog() {
    TempDir dir;
    dir.Write("ca.pem", "pem");
    SenderSettings sender{};
    SetUtf8(sender.loginName, "login");

    struct Case {
        // A plain C string, as QVERIFY2 takes it for the failure message.
        const char* name;
        bool transportOk;
        bool senderOk;
        bool changed;  // the settings come back changed
    } cases[] = {
        {"both OK", true, true, true},
        {"transport OK, sender Cancel", true, false, false},
        {"transport Cancel, sender OK", false, true, false},
    };
    for (const Case& c : cases) {
        FakePrompt prompt;
        const MailTransportSettings original;
        MailTransportSettings t = original;
        // In the first and third cases this starts as the opposite of what is expected, so Edit
        // has to write it. In the third it starts true and must come back false although the
        // sender dialog was accepted.
        bool accepted = !c.transportOk;
        bool transportShown = false;
        RunModal<CSenderDlg>(
            [&] { return CSenderDlg::Edit(nullptr, sender, t, prompt, &accepted); },
            [&](CSenderDlg& d) {
                RunModal<CMailTransportDlg>(
                    [&] {
                        d.TransportButton()->click();
                        return true;
                    },
                    [&](CMailTransportDlg& td) {
                        // Proves that the inner steps ran. Without it, the two cases that expect
                        // no change would also pass if the button did nothing.
                        transportShown = true;
                        // A failing check here leaves only this lambda, not the test function, so
                        // the code after the dialog still runs.
                        QCOMPARE(td.windowTitle(), QStringLiteral("暗号化と認証"));
                        QVERIFY(td.isModal());
                        td.SmtpModeCombo()->setCurrentIndex(static_cast<int>(TransportMode::Tls));
                        td.PopBeforeSmtpCheck()->setChecked(false);
                        td.TextEdit(CMailTransportDlg::kExtraCaFile)
                            ->setText(QString::fromStdString(dir / "ca.pem"));
                        (c.transportOk ? td.OkButton() : td.CancelButton())->click();
                    });
                (c.senderOk ? d.OkButton() : d.CancelButton())->click();
            });
        QVERIFY2(transportShown, c.name);
        // The transport dialog's OK alone is not enough: its edits wait in the sender dialog and
        // reach the caller's settings only with that dialog's OK.
        QCOMPARE(accepted, c.transportOk && c.senderOk);
        QCOMPARE(!Same(t, original), c.changed);
        if (c.changed) {
            QCOMPARE(t.smtpMode, TransportMode::Tls);
            QVERIFY(!t.popBeforeSmtp);
            QCOMPARE(t.extraCaFile, dir / "ca.pem");
        }
        QVERIFY(prompt.shown.empty());
    }
}

void WingtapTransportDlgTest::frameWritesTheFileOnlyWhenOkChangesIt() {
    Program p;
    p.Start();
    // OK without opening the transport dialog, and the transport dialog's OK
    // without a change: no file.
    QVERIFY(p.SenderCommand(nullptr, true));
    QVERIFY(p.SenderCommand([](CMailTransportDlg& d) { d.OkButton()->click(); }, true));
    QVERIFY(!std::filesystem::exists(p.TransportPath()));

    // A change through both OKs is written at once, 0600, and read by the next start.
    QVERIFY(p.SenderCommand(
        [](CMailTransportDlg& d) {
            d.SmtpAuthCombo()->setCurrentIndex(static_cast<int>(SmtpAuthMethod::Login));
            d.TextEdit(CMailTransportDlg::kAuthPassword)->setText(QStringLiteral("auth-pw"));
            d.OkButton()->click();
        },
        true));
    QVERIFY(std::filesystem::exists(p.TransportPath()));
    // The file holds a password, so only its owner may read or write it.
    QCOMPARE(ModeOf(p.TransportPath()), mode_t(0600));
    QCOMPARE(p.doc->transport.smtpAuth, SmtpAuthMethod::Login);
    QVERIFY(p.prompt.shown.empty());
    Program again;
    // Copied into a fresh folder before Start, so the values found afterwards can come only from
    // the file and not from the first program's memory.
    std::filesystem::copy_file(p.TransportPath(), again.dir / wingtap::kMailTransportFileName);
    again.Start();
    QCOMPARE(again.doc->transport.smtpAuth, SmtpAuthMethod::Login);
    QCOMPARE(again.doc->transport.authPassword, std::string("auth-pw"));

    // A file this program could not use stays until the user confirms the
    // transport dialog, even without a change.
    Program damaged;
    // Has to be written before Start, which tries to read it and reports it with the one message
    // counted below.
    damaged.dir.Write(wingtap::kMailTransportFileName, "broken");
    damaged.Start();
    QCOMPARE(damaged.prompt.shown.size(), size_t(1));
    QVERIFY(damaged.SenderCommand(nullptr, true));
    // OK in the transport dialog but Cancel in the sender dialog: the unusable file must still be
    // there, byte for byte.
    QVERIFY(damaged.SenderCommand([](CMailTransportDlg& d) { d.OkButton()->click(); }, false));
    QCOMPARE(damaged.dir.Read(wingtap::kMailTransportFileName), std::string("broken"));
    // Nothing was edited, so comparing old and new settings would find no reason to write. The
    // confirmation through both dialogs is what replaces the file here.
    QVERIFY(damaged.SenderCommand([](CMailTransportDlg& d) { d.OkButton()->click(); }, true));
    MailTransportSettings back;
    QCOMPARE(wingtap::LoadMailTransport(damaged.TransportPath(), back,
                                        wingtap::BuildScrambleKey(wingtap::ScrambleKeySource())),
             wingtap::TransportFileStatus::Loaded);
    // The unusable file left the defaults in force, and these are what the confirmed file now
    // holds.
    QVERIFY(Same(back, MailTransportSettings{}));
    // Still the message from the start: neither keeping the file nor replacing it brings up
    // another one.
    QCOMPARE(damaged.prompt.shown.size(), size_t(1));
}

void WingtapTransportDlgTest::alarmMailStartSendsWithTheFileSettings() {
    // Chimko's alarm mail starts Wingtap with the send-info file and an armed
    // send; the send takes the transport settings of the program folder.
    for (const bool popBefore : {true, false}) {
        peers::MailResponder servers;
        Program p;
        p.dir.Write("body.txt", Sjis("%NAME 様\r\nお知らせです。\r\n"));
        p.dir.Write("WtpSendInf.txt", Sjis("Name=鈴木一郎\r\nAddress=ichiro@example.net\r\nTitle=お知らせ\r\n"
                                           "TextFile=" +
                                           (p.dir / "body.txt") + "\r\n"));
        // Saved before Start so that the program finds it as a file, as in a real start. The POP3
        // login is on by default, so the round with false passes only if the file was really read.
        MailTransportSettings t;
        t.popBeforeSmtp = popBefore;
        common::FileError err;
        QVERIFY(wingtap::SaveMailTransport(p.TransportPath(), t,
                                           wingtap::BuildScrambleKey(wingtap::ScrambleKeySource()), &err));
        p.Start("/sendinf=WtpSendInf.txt /sendon /quit");
        // Filled in after Start and directly in the document, with the addresses the fake servers
        // report. Set before, there would be no document to hold them.
        SetUtf8(p.doc->sender.senderName, "山田花子");
        SetUtf8(p.doc->sender.senderAddress, "hanako@example.jp");
        SetUtf8(p.doc->sender.pop3Server, servers.pop3Address());
        SetUtf8(p.doc->sender.smtpServer, servers.smtpAddress());
        SetUtf8(p.doc->sender.loginName, "hanako");
        SetUtf8(p.doc->sender.password, "pw");
        wingtap::CWingtapView* v = p.frame->View();
        v->OnInitialUpdate();
        // The view's own timer is stopped so that the test makes the ticks itself and the start of
        // the send does not depend on real time.
        v->Timer().stop();
        // Created before the first tick, or a send that finished quickly could emit its signal
        // with nobody listening.
        QSignalSpy done(v, &wingtap::CWingtapView::sendFinished);
        // The armed send must be under way after three ticks; the check below fails if it takes
        // more.
        for (int i = 0; i < 3; ++i) v->OnTimer();
        QVERIFY(v->Sending());
        QVERIFY(done.wait(30000));
        QCOMPARE(servers.mailsAccepted(), 1L);
        // This is where the file's setting shows: one login on the POP3 server before the mail, or
        // no connection there at all.
        QCOMPARE(servers.pop3Connections(), popBefore ? 1 : 0);
        QVERIFY(p.prompt.shown.empty());
    }
}

void WingtapTransportDlgTest::everyTextFits() {
    FakePrompt prompt;
    CMailTransportDlg transport(prompt);
    CSenderDlg sender(prompt);
    // Reveals the transport button, so that its text and place are checked with the others.
    sender.SetTransport(MailTransportSettings{});
    for (QDialog* d : std::initializer_list<QDialog*>{&transport, &sender}) {
        const QStringList clipped = platform::ControlsWithClippedText(d);
        QVERIFY2(clipped.isEmpty(), qPrintable(d->windowTitle() + ": " + clipped.join(QStringLiteral("; "))));
        for (const QWidget* w : d->findChildren<const QWidget*>()) {
            if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
                qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)) {
                QCOMPARE(w->font(), d->font());
            }
        }
    }
    // Every control lies inside its dialog; pictures for a look by eye.
    for (QDialog* d : std::initializer_list<QDialog*>{&transport, &sender}) {
        // Direct children only, because their geometry is in the dialog's own coordinates and can
        // be compared with its rectangle.
        for (QWidget* w : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(d->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }
    }
    // Pictures are saved only when the variable names a folder; a normal run writes nothing.
    // Loading the settings for the picture changes which combo items are selected, but the check
    // after it goes through all items anyway.
    if (const QString dir = qEnvironmentVariable("TEST_ARTIFACT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        transport.LoadFrom(Distinctive("/etc/ssl/extra.pem"));
        QVERIFY(
            transport.grab().save(QDir(dir).filePath(QStringLiteral("wingtap_transport_dlg.png")), "PNG"));
        QVERIFY(sender.grab().save(QDir(dir).filePath(QStringLiteral("wingtap_sender_dlg.png")), "PNG"));
    }
    // The combos show their longest item whole.
    for (QComboBox* c : transport.findChildren<QComboBox*>()) {
        const QFontMetrics fm(c->font());
        for (int i = 0; i < c->count(); ++i) {
            // The text is measured in the combo's own font and 30 pixels are added for the rest of
            // the control: an item 100 pixels wide needs a combo of at least 130.
            QVERIFY2(fm.horizontalAdvance(c->itemText(i)) + 30 <= c->width(), qPrintable(c->itemText(i)));
        }
    }
}

void WingtapTransportDlgTest::presetsFillTheConnectionAndTheServer() {
    using wingtap::TransportPresets;
    struct Case {
        // Matched from the start of the item's text, so the rest of a preset's name can change
        // without breaking the test.
        QString rowName;  // the start of the preset's name
        QString serverBefore;
        QString serverAfter;
        TransportMode smtp;
        SmtpAuthMethod auth;
    } cases[] = {
        {"Gmail (OAuth2", "pop.example.jp", "smtp.gmail.com:587", TransportMode::StartTls,
         SmtpAuthMethod::XOAuth2},
        {"Gmail (アプリ", "", "smtp.gmail.com:465", TransportMode::Tls, SmtpAuthMethod::Auto},
        {"Outlook.com", "", "smtp-mail.outlook.com:587", TransportMode::StartTls, SmtpAuthMethod::XOAuth2},
        {"Microsoft 365", "", "smtp.office365.com:587", TransportMode::StartTls, SmtpAuthMethod::XOAuth2},
        {"iCloud", "", "smtp.mail.me.com:587", TransportMode::StartTls, SmtpAuthMethod::Auto},
        // Submission keeps the user's own server and takes port 587.
        {"サブミッション", "mail.example.jp:25", "mail.example.jp:587", TransportMode::StartTls,
         SmtpAuthMethod::Auto},
        {"サブミッション", "[2001:db8::1]:25", "[2001:db8::1]:587", TransportMode::StartTls,
         SmtpAuthMethod::Auto},
    };
    // The seven cases cover six presets, the submission one twice. A preset added to the table
    // fails here as a reminder to add its case.
    QCOMPARE(static_cast<size_t>(6), TransportPresets().size());
    for (const Case& c : cases) {
        FakePrompt prompt;
        CMailTransportDlg dlg(prompt);
        MailTransportSettings before;  // POP3 login on, no AUTH
        // Some presets choose a token mechanism, and accept() needs a token command for that.
        // Setting it beforehand also shows below that a preset does not overwrite it.
        before.tokenCommand = "get-token";
        dlg.LoadFrom(before);
        dlg.SetServerField(c.serverBefore);
        const int row = dlg.PresetCombo()->findText(c.rowName, Qt::MatchStartsWith);
        // findText gives -1 when nothing matches, and row 0 is not accepted as a preset either.
        QVERIFY2(row > 0, qPrintable(c.rowName));
        dlg.ChoosePreset(row);
        QVERIFY(dlg.ServerLabel()->text().contains(c.serverAfter));
        QCOMPARE(dlg.ServerField(), c.serverBefore);  // only OK takes it over
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(prompt.shown.empty());
        // Provider presets replace the server, whatever was there. The submission preset swaps
        // only the port: "mail.example.jp:25" becomes "mail.example.jp:587", and in
        // "[2001:db8::1]:25" the colons inside the brackets must not be taken for the port's.
        QCOMPARE(dlg.ServerField(), c.serverAfter);
        MailTransportSettings t = before;
        dlg.SaveTo(t);
        QCOMPARE(t.smtpMode, c.smtp);
        QCOMPARE(t.smtpAuth, c.auth);
        // The login was on in the loaded settings, so every preset must have switched it off.
        QVERIFY(!t.popBeforeSmtp);
        QCOMPARE(t.tokenCommand, std::string("get-token"));  // a preset leaves the commands alone
    }
    // Through Edit: Cancel leaves the server field as it was.
    FakePrompt prompt;
    MailTransportSettings t;
    QString server = QStringLiteral("mail.example.jp");
    RunModal<CMailTransportDlg>([&] { return CMailTransportDlg::Edit(nullptr, t, prompt, &server); },
                                [](CMailTransportDlg& d) {
                                    // Picks the last row, whichever preset that is; the test only
                                    // needs a choice that Cancel then has to undo.
                                    d.ChoosePreset(d.PresetCombo()->count() - 1);
                                    d.CancelButton()->click();
                                });
    QCOMPARE(server, QStringLiteral("mail.example.jp"));

    // Opened from the sender settings dialog: OK puts the preset's server
    // into its SMTP server edit.
    CSenderDlg sender(prompt);
    sender.SetTransport(MailTransportSettings{});
    // Found by object name, so the name "smtpServer" must stay on this edit. The pointer is
    // checked before use because findChild returns null when no child matches.
    auto* smtpEdit = sender.findChild<QLineEdit*>(QStringLiteral("smtpServer"));
    QVERIFY(smtpEdit);
    smtpEdit->setText(QStringLiteral("mail.example.jp:25"));
    RunModal<CMailTransportDlg>(
        [&] {
            sender.TransportButton()->click();
            return true;
        },
        [](CMailTransportDlg& d) {
            d.ChoosePreset(d.PresetCombo()->findText(QStringLiteral("サブミッション"), Qt::MatchStartsWith));
            d.OkButton()->click();
        });
    // The sender dialog was never accepted, so the new server reaches its edit as soon as the
    // transport dialog is confirmed, and is still open to the user's changes.
    QCOMPARE(smtpEdit->text(), QStringLiteral("mail.example.jp:587"));
}

void WingtapTransportDlgTest::tokenMechanismNeedsItsCommand() {
    FakePrompt prompt;
    CMailTransportDlg dlg(prompt);
    dlg.LoadFrom(MailTransportSettings{});
    dlg.SmtpAuthCombo()->setCurrentIndex(static_cast<int>(SmtpAuthMethod::OAuthBearer));
    QCOMPARE(dlg.SmtpAuthCombo()->currentText(), QStringLiteral("OAUTHBEARER"));
    // The token takes the place of the password.
    QVERIFY(!dlg.TextEdit(CMailTransportDlg::kAuthPassword)->isEnabled());
    QVERIFY(dlg.TextEdit(CMailTransportDlg::kTokenCommand)->isEnabled());
    // Makes sure that the Rejected found after accept() means a refusal and not a value left from
    // elsewhere; the same dialog is accepted further down.
    dlg.setResult(QDialog::Rejected);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(prompt.shown.size(), size_t(1));
    // The message has to name the missing token command, so that the user knows which field to
    // fill.
    QVERIFY(prompt.shown[0].text.find("トークンコマンド") != std::string::npos);
    dlg.TextEdit(CMailTransportDlg::kTokenCommand)->setText(QStringLiteral("get-token me"));
    dlg.KeyringCheck()->setChecked(true);
    QCOMPARE(dlg.KeyringCheck()->text(), QStringLiteral("パスワードをキーリングに保存する"));
    // The second accept() on the same dialog must succeed, so a refusal leaves nothing behind that
    // blocks a corrected entry.
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    MailTransportSettings t;
    dlg.SaveTo(t);
    QCOMPARE(t.smtpAuth, SmtpAuthMethod::OAuthBearer);
    QCOMPARE(t.tokenCommand, std::string("get-token me"));
    QVERIFY(t.useKeyring);
}

// Provides main() with a widget application. The moc include that follows belongs at the end,
// after the class it describes.
QTEST_MAIN(WingtapTransportDlgTest)
#include "wingtap_transport_dlg_test.moc"
