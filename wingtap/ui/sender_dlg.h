// CSenderDlg: the sender settings dialog (dialog 131, "発送元設定"). Edits the
// six fields of SenderSettings: sender name and address, SMTP and POP3 server
// (each optionally "host:port"), login name and password. The password edit
// shows its text masked and its value never reaches a label, a caption or a
// log. OK checks every field (Shift-JIS length, characters Shift-JIS cannot
// hold) and takes the values over; Cancel changes nothing.
//
// Given transport settings (SetTransport), the dialog also shows the button
// "暗号化と認証(&T)..." that edits them in CMailTransportDlg. Their OK changes
// the copy this dialog holds; this dialog's OK hands both over, its Cancel
// drops both.
//
// With the keyring chosen in the transport settings (useKeyring), the
// password lives in the desktop keyring and the edit starts empty unless a
// password was typed in this run: it says so in grey, and an empty edit keeps
// the keyring's password. Because the keyring finds the password by the POP3
// server and login name, OK asks for the password again when either of them
// changed while the edit is empty.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>

#include "wingtap/store/mail_transport.h"
#include "wingtap/store/sender_settings.h"

class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace wingtap {

class CSenderDlg : public QDialog {
    Q_OBJECT
public:
    // The edits in template order (1015 to 1020).
    enum Field { kSenderName, kSenderAddress, kSmtpServer, kPop3Server, kLoginName, kPassword, kFieldCount };

    explicit CSenderDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);
    ~CSenderDlg() override;

    // Fills the dialog from a copy of the settings.
    void LoadFrom(const SenderSettings& sender);
    // Copies the values back (after an accepted run). A field whose edit was
    // not changed keeps its bytes exactly.
    void SaveTo(SenderSettings& sender) const;

    // The transport settings the button edits (a copy); shows the button.
    void SetTransport(const MailTransportSettings& transport);
    const MailTransportSettings& Transport() const { return transport_; }
    // The transport dialog was closed with OK during this run.
    bool TransportAccepted() const { return transportAccepted_; }

    // Runs the dialog modally on the settings: true and the values copied back
    // on OK, false and nothing changed otherwise.
    static bool Edit(QWidget* parent, SenderSettings& sender, platform::IPrompt& prompt);
    // The same with the transport settings behind the button; on OK they are
    // copied back too, and transportAccepted (when given) tells whether the
    // transport dialog was closed with OK.
    static bool Edit(QWidget* parent, SenderSettings& sender, MailTransportSettings& transport,
                     platform::IPrompt& prompt, bool* transportAccepted = nullptr);

    // Byte limit of a field (its size less the terminator).
    static size_t MaxBytes(Field f);

    QLineEdit* FieldEdit(Field f) const { return edits_[f]; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* TransportButton() const { return transportButton_; }

    void accept() override;

private:
    void CreateControls();
    bool TakeValues();
    void OnTransport();
    // The password edit's grey text, for the keyring or none.
    void ShowPasswordHint();

    platform::IPrompt& prompt_;
    std::array<QLineEdit*, kFieldCount> edits_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* transportButton_ = nullptr;
    MailTransportSettings transport_;
    bool transportAccepted_ = false;
    SenderSettings values_{};                 // Shift-JIS values of the run
    std::array<QString, kFieldCount> shown_;  // what LoadFrom put into the edits
};

}  // namespace wingtap
