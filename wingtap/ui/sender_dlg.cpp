/*
 * Edits the sender's record of six text fields and, if the caller supplies them, the transport
 * settings. LoadFrom copies the record into values_ and remembers in shown_ what each edit
 * displays; on OK, TakeValues checks the changed edits and replaces values_ as a whole, and SaveTo
 * writes it to the caller. The transport settings live in a separate copy, transport_, which a
 * second dialog edits. They reach the caller only if that dialog and this one were both accepted.
 */
#include "wingtap/ui/sender_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "common/fixed_text.h"
#include "common/secret_wipe.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"
#include "wingtap/ui/transport_dlg.h"
#include "wingtap/ui/ui_text.h"

namespace wingtap {

namespace {

// The field of the record behind each edit.
template <class F>
void ForField(SenderSettings& s, CSenderDlg::Field f, F&& fn) {
    // The fields are arrays of their own sizes, so they cannot share one return type. Passing each
    // to a generic callback keeps the array type, and sizeof inside the callback gives the real
    // field size. For kFieldCount the callback is not run.
    switch (f) {
        case CSenderDlg::kSenderName: fn(s.senderName); break;
        case CSenderDlg::kSenderAddress: fn(s.senderAddress); break;
        case CSenderDlg::kSmtpServer: fn(s.smtpServer); break;
        case CSenderDlg::kPop3Server: fn(s.pop3Server); break;
        case CSenderDlg::kLoginName: fn(s.loginName); break;
        case CSenderDlg::kPassword: fn(s.password); break;
        case CSenderDlg::kFieldCount: break;
    }
}

std::string FieldOf(const SenderSettings& s, CSenderDlg::Field f) {
    std::string text;
    // The cast lets ForField serve const records too; it is sound because this callback only
    // reads. The returned string may hold the password, so callers wipe it after use.
    ForField(const_cast<SenderSettings&>(s), f,
             [&](auto& field) { text = std::string(common::FieldText(field)); });
    return text;
}

}  // namespace

CSenderDlg::CSenderDlg(platform::IPrompt& prompt, QWidget* parent) : QDialog(parent), prompt_(prompt) {
    setWindowTitle(QStringLiteral("発送元設定"));
    CreateControls();
}

// Runs however the dialog ended, so the record copy and the transport password are overwritten
// after Cancel as well as after OK.
CSenderDlg::~CSenderDlg() {
    common::WipeBytes(&values_, sizeof values_);
    common::WipeSecret(transport_.authPassword);
    shown_[kPassword].fill(QChar(0));
}

size_t CSenderDlg::MaxBytes(Field f) {
    size_t n = 0;
    SenderSettings probe{};
    // One byte is kept for the terminator: a char[64] field would give 63. Taking the limit from
    // the record keeps it right when a field's size changes.
    ForField(probe, f, [&](auto& field) { n = sizeof field - 1; });
    return n;
}

void CSenderDlg::CreateControls() {
    platform::DialogTemplate t(this, platform::TemplateDialogFont(), 232, 136);
    static const char* const kLabels[kFieldCount] = {"発送元氏名", "メールアドレス",   "SMTPサーバ",
                                                     "POP3サーバ", "メールログイン名", "メールパスワード"};
    static const char* const kNames[kFieldCount] = {"senderName", "senderAddress", "smtpServer",
                                                    "pop3Server", "loginName",     "password"};
    for (int i = 0; i < kFieldCount; ++i) {
        // Six rows, 17 units apart, start at 10 to 95; the last edit ends at 108, above the
        // buttons at 115.
        const int y = 10 + 17 * i;
        t.Place(new QLabel(QString::fromUtf8(kLabels[i]), this), 8, y + 2, 70, 8);
        edits_[i] = t.Place(new QLineEdit(this), 80, y, 144, 13);
        edits_[i]->setObjectName(QString::fromLatin1(kNames[i]));
        // A first bound while typing; the Shift-JIS byte count is checked on OK.
        edits_[i]->setMaxLength(static_cast<int>(MaxBytes(static_cast<Field>(i))));
    }
    edits_[kPassword]->setEchoMode(QLineEdit::Password);
    // Neither the input method nor a context menu gets at the clear text.
    edits_[kPassword]->setAttribute(Qt::WA_InputMethodEnabled, false);
    edits_[kPassword]->setContextMenuPolicy(Qt::NoContextMenu);

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 118, 115, 50, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CSenderDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 174, 115, 50, 14);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // In the free space left of OK, below the edits; shown once there are
    // transport settings to edit.
    transportButton_ = t.Place(new QPushButton(QStringLiteral("暗号化と認証(&T)..."), this), 8, 115, 100, 14);
    transportButton_->setObjectName(QStringLiteral("transport"));
    // Push buttons in a QDialog are auto-default, so with the focus here Enter would open the
    // transport dialog. Switched off, Enter goes to OK.
    transportButton_->setAutoDefault(false);
    transportButton_->hide();
    connect(transportButton_, &QPushButton::clicked, this, &CSenderDlg::OnTransport);
}

void CSenderDlg::SetTransport(const MailTransportSettings& transport) {
    // Wiped before the assignment, which may release or only partly overwrite the old password's
    // buffer.
    common::WipeSecret(transport_.authPassword);
    transport_ = transport;
    transportButton_->show();
    ShowPasswordHint();
}

void CSenderDlg::OnTransport() {
    // Nothing here clears the flag again: after one OK in the transport dialog, opening it again
    // and cancelling still counts as accepted.
    if (CMailTransportDlg::Edit(this, transport_, prompt_)) transportAccepted_ = true;
    ShowPasswordHint();
}

void CSenderDlg::ShowPasswordHint() {
    // Qt shows a placeholder only while the edit is empty, so the hint explains a missing password
    // and vanishes on typing. It is refreshed after each step that can change useKeyring.
    edits_[kPassword]->setPlaceholderText(transport_.useKeyring ? QStringLiteral("キーリングに保存済み")
                                                                : QString());
}

void CSenderDlg::LoadFrom(const SenderSettings& sender) {
    values_ = sender;
    for (int i = 0; i < kFieldCount; ++i) {
        std::string text = FieldOf(values_, static_cast<Field>(i));
        // Remembered exactly as given to the edit, since TakeValues detects a change by comparing
        // the two texts.
        shown_[i] = ShownText(text);
        edits_[i]->setText(shown_[i]);
        common::WipeSecret(text);
    }
}

bool CSenderDlg::TakeValues() {
    // Into a copy first: a failed check leaves the values as they were. An
    // edit that still shows what LoadFrom put there keeps its bytes.
    platform::DialogExchange dx(prompt_);
    SenderSettings taken = values_;
    // Stops at the first failed check, so the edits after it are not examined until the next OK.
    for (int i = 0; i < kFieldCount && dx.Ok(); ++i) {
        const Field f = static_cast<Field>(i);
        if (edits_[i]->text() == shown_[i]) continue;
        std::string sjis;
        if (dx.SjisText(edits_[i], sjis, MaxBytes(f))) {
            // The conversion was limited to MaxBytes of this very field, so the bytes and their
            // terminator fit the array.
            ForField(taken, f, [&](auto& field) { common::SetFieldText(field, sjis); });
        }
        common::WipeSecret(sjis);
    }
    // With the keyring in use, changing the server and leaving the password empty is refused,
    // while the same change with a password typed in passes, as does an empty password with server
    // and login name unchanged. The test needs the old values_, so it must come before the
    // assignment below.
    bool ok = dx.Ok();
    // The keyring's item is found by the POP3 server and login name: with
    // either changed, an empty edit would leave the password under the old ones.
    if (ok && transport_.useKeyring && common::FieldText(taken.password).empty() &&
        (common::FieldText(taken.pop3Server) != common::FieldText(values_.pop3Server) ||
         common::FieldText(taken.loginName) != common::FieldText(values_.loginName))) {
        prompt_.Show(
            "POP3 サーバかログイン名を変えたときは、メールパスワードも入力してください"
            " (パスワードはサーバとログイン名ごとにキーリングに保存されます)。",
            platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        edits_[kPassword]->setFocus();
        ok = false;
    }
    if (ok) values_ = taken;
    // The copy holds the password too. There is no return between its creation and this line, so
    // it is wiped on success and failure alike.
    common::WipeBytes(&taken, sizeof taken);
    return ok;
}

void CSenderDlg::accept() {
    if (TakeValues()) QDialog::accept();
}

void CSenderDlg::SaveTo(SenderSettings& sender) const {
    for (int i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        std::string value = FieldOf(values_, f);
        // A field whose text is already equal is not written at all.
        ForField(sender, f, [&](auto& field) {
            if (common::FieldText(field) != value) common::SetFieldText(field, value);
        });
        common::WipeSecret(value);
    }
}

bool CSenderDlg::Edit(QWidget* parent, SenderSettings& sender, platform::IPrompt& prompt) {
    CSenderDlg dlg(prompt, parent);
    // Without SetTransport the transport button stays hidden, so this form edits the sender's
    // record alone.
    dlg.LoadFrom(sender);
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.SaveTo(sender);
    return true;
}

bool CSenderDlg::Edit(QWidget* parent, SenderSettings& sender, MailTransportSettings& transport,
                      platform::IPrompt& prompt, bool* transportAccepted) {
    // Cleared first, so that after a Cancel the caller does not read a stale true.
    if (transportAccepted) *transportAccepted = false;
    CSenderDlg dlg(prompt, parent);
    dlg.LoadFrom(sender);
    dlg.SetTransport(transport);
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.SaveTo(sender);
    // Reached only after OK in this dialog: transport settings accepted in the inner dialog are
    // dropped if this one is cancelled. The caller's old password is wiped before the new settings
    // replace it.
    if (dlg.TransportAccepted()) {
        common::WipeSecret(transport.authPassword);
        transport = dlg.Transport();
        if (transportAccepted) *transportAccepted = true;
    }
    return true;
}

}  // namespace wingtap
