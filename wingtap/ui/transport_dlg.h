// CMailTransportDlg: the "暗号化と認証" dialog, opened from the sender settings
// dialog. Edits MailTransportSettings: encryption of the SMTP and the POP3
// connection, whether the POP3 login happens before SMTP, the SMTP AUTH
// method, whether AUTH may go over a connection without encryption, the AUTH
// user name and password (empty: the POP3 login of the sender settings), a
// file of extra certificate authorities, the password and token commands and
// whether the passwords go to the desktop keyring. A preset of a provider
// fills the SMTP server, the encryption, the mechanism and the POP3 login. The password edit shows its text
// masked and its value never reaches a label, a caption or a message. OK
// checks the texts (Shift-JIS length, characters Shift-JIS cannot hold, the
// certificate file exists) and takes the values over; Cancel changes nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>

#include "wingtap/store/mail_transport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class IPrompt;
}

namespace wingtap {

class CMailTransportDlg : public QDialog {
    Q_OBJECT
public:
    // The text edits in template order.
    enum TextField {
        kAuthUser,
        kAuthPassword,
        kExtraCaFile,
        kPasswordCommand,
        kTokenCommand,
        kTextFieldCount
    };

    explicit CMailTransportDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);
    ~CMailTransportDlg() override;

    // Fills the dialog from a copy of the settings.
    void LoadFrom(const MailTransportSettings& transport);
    // Copies the values back (after an accepted run). A text whose edit was not
    // changed keeps its bytes exactly.
    void SaveTo(MailTransportSettings& transport) const;

    // The SMTP server field of the sender settings (UTF-8), which a preset
    // changes; ServerField() is what OK leaves (the same when no preset was taken).
    void SetServerField(const QString& server);
    const QString& ServerField() const { return server_; }
    // Takes the preset of that row of the presets combo (row 0 is no preset).
    void ChoosePreset(int row);

    // Runs the dialog modally on the settings: true and the values copied back
    // on OK, false and nothing changed otherwise. smtpServer (when given) is
    // the sender settings' SMTP server field, changed on OK by a preset; when
    // not given, the parent's SMTP server edit ("smtpServer") is, if it has one.
    static bool Edit(QWidget* parent, MailTransportSettings& transport, platform::IPrompt& prompt,
                     QString* smtpServer = nullptr);

    // Byte limit of a text field (its record field less the terminator).
    static size_t MaxBytes(TextField f);

    QComboBox* SmtpModeCombo() const { return smtpMode_; }
    QComboBox* Pop3ModeCombo() const { return pop3Mode_; }
    QCheckBox* PopBeforeSmtpCheck() const { return popBeforeSmtp_; }
    QComboBox* SmtpAuthCombo() const { return smtpAuth_; }
    QCheckBox* AllowClearAuthCheck() const { return allowClearAuth_; }
    QCheckBox* KeyringCheck() const { return useKeyring_; }
    QComboBox* PresetCombo() const { return preset_; }
    QLabel* ServerLabel() const { return serverLabel_; }
    QLabel* ClearAuthWarning() const { return clearAuthWarning_; }
    QLineEdit* TextEdit(TextField f) const { return edits_[f]; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void accept() override;

private:
    void CreateControls();
    void UpdateEnabled();
    void OnBrowseCaFile();
    bool TakeValues();

    platform::IPrompt& prompt_;
    QComboBox* smtpMode_ = nullptr;
    QComboBox* pop3Mode_ = nullptr;
    QCheckBox* popBeforeSmtp_ = nullptr;
    QComboBox* smtpAuth_ = nullptr;
    QCheckBox* allowClearAuth_ = nullptr;
    QCheckBox* useKeyring_ = nullptr;
    QComboBox* preset_ = nullptr;
    QLabel* serverLabel_ = nullptr;
    QString server_;       // the SMTP server field as OK leaves it
    QString shownServer_;  // as a preset set it during this run
    QLabel* clearAuthWarning_ = nullptr;
    std::array<QLineEdit*, kTextFieldCount> edits_{};
    QPushButton* browse_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    MailTransportSettings values_;                // values of the run (texts in Shift-JIS)
    std::array<QString, kTextFieldCount> shown_;  // what LoadFrom put into the edits
};

}  // namespace wingtap
