// The sender settings dialog with the passwords in the keyring: the empty
// password edit says where the password is and keeps it there through OK;
// changing the POP3 server or the login name with the edit empty asks for the
// password (the keyring finds it by both) and keeps the dialog open, while
// without the keyring the same edit goes through as before.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "common/fixed_text.h"
#include "support/fake_prompt.h"
#include "support/modal_dialog.h"
#include "support/sender_settings.h"
#include "wingtap/store/mail_transport.h"
#include "wingtap/store/sender_settings.h"
#include "wingtap/ui/sender_dlg.h"

using testsupport::RunModal;
using wingtap::CSenderDlg;
using wingtap::MailTransportSettings;
using wingtap::SenderSettings;

namespace {

SenderSettings InKeyring() {
    // The password field is empty: the keyring has it.
    return testsupport::SenderOf("pop.example.jp", "smtp.example.jp", testsupport::KeyringAlice());
}

MailTransportSettings Keyring(bool on) {
    MailTransportSettings t;
    t.useKeyring = on;
    return t;
}

}  // namespace

class WingtapSenderKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void emptyPasswordEditKeepsTheKeyringsPassword();
    void changedLoginOrServerAsksForThePassword_data();
    void changedLoginOrServerAsksForThePassword();
};

void WingtapSenderKeyringTest::emptyPasswordEditKeepsTheKeyringsPassword() {
    FakePrompt prompt;
    SenderSettings s = InKeyring();
    MailTransportSettings t = Keyring(true);
    QString hint;
    QVERIFY(*RunModal<CSenderDlg>([&] { return CSenderDlg::Edit(nullptr, s, t, prompt); },
                                  [&](CSenderDlg& d) {
                                      hint = d.FieldEdit(CSenderDlg::kPassword)->placeholderText();
                                      d.FieldEdit(CSenderDlg::kSenderName)->setText(QStringLiteral("Alice"));
                                      d.OkButton()->click();
                                  }));
    QCOMPARE(hint, QStringLiteral("キーリングに保存済み"));
    QCOMPARE(std::string(common::FieldText(s.senderName)), std::string("Alice"));
    QCOMPARE(std::string(common::FieldText(s.password)), std::string());
    QVERIFY(prompt.shown.empty());

    // Without the keyring the edit has no such text.
    CSenderDlg plain(prompt);
    plain.SetTransport(Keyring(false));
    QVERIFY(plain.FieldEdit(CSenderDlg::kPassword)->placeholderText().isEmpty());
}

void WingtapSenderKeyringTest::changedLoginOrServerAsksForThePassword_data() {
    QTest::addColumn<bool>("keyring");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("asks");
    QTest::newRow("keyring, login name") << true << int(CSenderDlg::kLoginName) << true;
    QTest::newRow("keyring, POP3 server") << true << int(CSenderDlg::kPop3Server) << true;
    QTest::newRow("keyring, SMTP server") << true << int(CSenderDlg::kSmtpServer) << false;
    QTest::newRow("no keyring, login name") << false << int(CSenderDlg::kLoginName) << false;
}

void WingtapSenderKeyringTest::changedLoginOrServerAsksForThePassword() {
    QFETCH(bool, keyring);
    QFETCH(int, field);
    QFETCH(bool, asks);
    FakePrompt prompt;
    SenderSettings s = InKeyring();
    MailTransportSettings t = Keyring(keyring);
    bool stayedOpen = false;
    QVERIFY(*RunModal<CSenderDlg>(
        [&] { return CSenderDlg::Edit(nullptr, s, t, prompt); },
        [&](CSenderDlg& d) {
            d.FieldEdit(static_cast<CSenderDlg::Field>(field))->setText(QStringLiteral("changed.example.jp"));
            d.OkButton()->click();
            stayedOpen = d.isVisible();
            if (stayedOpen) {
                d.FieldEdit(CSenderDlg::kPassword)->setText(QStringLiteral("new-pw"));
                d.OkButton()->click();
            }
        }));
    QCOMPARE(stayedOpen, asks);
    QCOMPARE(prompt.shown.size(), size_t(asks ? 1 : 0));
    if (asks) {
        QVERIFY(QString::fromStdString(prompt.shown[0].text).contains(QStringLiteral("パスワードも入力")));
        QCOMPARE(std::string(common::FieldText(s.password)), std::string("new-pw"));
    } else {
        QCOMPARE(std::string(common::FieldText(s.password)), std::string());
    }
}

QTEST_MAIN(WingtapSenderKeyringTest)
#include "wingtap_sender_keyring_test.moc"
