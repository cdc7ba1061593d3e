/*
 * Lets the user edit one copy of the mail transport settings and hands it back only after OK.
 * Edit() loads the caller's settings into a modal dialog, and SaveTo copies the result out once
 * exec() reports acceptance. In between, the widgets hold the working state, UpdateEnabled derives
 * from them what can be edited, and accept() goes through TakeValues, which checks a separate copy
 * before it replaces values_. shown_ remembers the text each edit was filled with, so untouched
 * fields are not converted again. The SMTP server follows the same pattern: presets change
 * shownServer_, and a successful TakeValues moves it to server_.
 */
#include "wingtap/ui/transport_dlg.h"

#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "common/file_util.h"
#include "common/secret_wipe.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"
#include "wingtap/engine/secret_command.h"
#include "wingtap/engine/transport_cli.h"
#include "wingtap/engine/transport_presets.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/ui/ui_text.h"

namespace wingtap {

namespace {

// Combo items in the order of the enum values.
const char* const kModeItems[] = {"平文", "STARTTLS", "SSL/TLS"};
// A row's index is cast directly to SmtpAuthMethod and back, so rows and enum values must be added
// or moved together.
const char* const kAuthItems[] = {"なし", "自動", "PLAIN", "LOGIN", "XOAUTH2", "OAUTHBEARER"};
constexpr int kAuthItemCount = static_cast<int>(std::size(kAuthItems));

const char kCaFileMissingText[] = "指定された CA 証明書ファイルが存在しません。";
const char kClearAuthWarningText[] =
    "※ユーザー名とパスワードが暗号化されずに送られます。同じコンピュータや"
    "信頼できるネットワーク内のサーバにだけ使ってください。";
// Encrypted AUTH with the POP3 password after a POP3 login in clear.
const char kClearPop3PasswordWarningText[] =
    "※POP3 のログインが暗号化されないため、認証に使うパスワードが先に平文で送られます。";

// Maps a field to its string so that loading, taking and saving can share one loop over the
// fields. The default branch serves kExtraCaFile, so a new field without its own case would
// silently alias the certificate path.
std::string& TextOf(MailTransportSettings& t, CMailTransportDlg::TextField f) {
    switch (f) {
        case CMailTransportDlg::kAuthUser: return t.authUser;
        case CMailTransportDlg::kAuthPassword: return t.authPassword;
        case CMailTransportDlg::kPasswordCommand: return t.passwordCommand;
        case CMailTransportDlg::kTokenCommand: return t.tokenCommand;
        default: return t.extraCaFile;
    }
}

const std::string& TextOf(const MailTransportSettings& t, CMailTransportDlg::TextField f) {
    // The cast only reuses the switch above; the result is returned as const, so nothing is
    // written through it.
    return TextOf(const_cast<MailTransportSettings&>(t), f);
}

bool SecretCommandProblemFree(const std::string& command) { return SecretCommandProblem(command).empty(); }

// stat follows symbolic links, so a link to a certificate file passes while a directory does not.
// An empty path, which PathOfSjis also returns for text it cannot convert, fails before stat is
// called.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CMailTransportDlg::CMailTransportDlg(platform::IPrompt& prompt, QWidget* parent)
    : QDialog(parent), prompt_(prompt) {
    setWindowTitle(QStringLiteral("暗号化と認証"));
    CreateControls();
    // Loading defaults gives the edits, shown_ and the enabled states a consistent start even if
    // the caller never calls LoadFrom.
    LoadFrom(MailTransportSettings{});
}

CMailTransportDlg::~CMailTransportDlg() {
    common::WipeSecret(values_.authPassword);
    shown_[kAuthPassword].fill(QChar(0));
}

size_t CMailTransportDlg::MaxBytes(TextField f) {
    switch (f) {
        case kAuthUser: return kAuthUserMax;
        case kAuthPassword: return kAuthPasswordMax;
        case kPasswordCommand: return kPasswordCommandMax;
        case kTokenCommand: return kTokenCommandMax;
        default: return kExtraCaFileMax;
    }
}

void CMailTransportDlg::CreateControls() {
    platform::DialogTemplate t(this, platform::TemplateDialogFont(), 252, 296);
    auto label = [&](const char* text, int y) {
        // The offset of 3 centres the 8 unit label on a 14 unit control: at y = 8 the control's
        // middle is 8 + 7 = 15 and the label's is 11 + 4 = 15.
        t.Place(new QLabel(QString::fromUtf8(text), this), 8, y + 3, 84, 8);
    };
    auto combo = [&](const char* name, const char* const* items, int count, int y, int w = 84) {
        auto* c = t.Place(new QComboBox(this), 96, y, w, 14);
        c->setObjectName(QString::fromLatin1(name));
        for (int i = 0; i < count; ++i) c->addItem(QString::fromUtf8(items[i]));
        return c;
    };
    // setMaxLength counts UTF-16 units, not bytes. With a limit of 10, ten kanji can be typed
    // although they need 20 bytes in Shift-JIS, so the bound here cannot replace the check in
    // TakeValues.
    auto textEdit = [&](TextField f, const char* name, int y, int w) {
        edits_[f] = t.Place(new QLineEdit(this), 96, y, w, 13);
        edits_[f]->setObjectName(QString::fromLatin1(name));
        // A first bound while typing; the Shift-JIS byte count is checked on OK.
        edits_[f]->setMaxLength(static_cast<int>(MaxBytes(f)));
    };

    label("設定例", 8);
    // The null item list is never read because the count is 0. The rows follow by hand: row 0 is
    // the hint, so preset i sits at row i + 1.
    preset_ = combo("preset", nullptr, 0, 8, 148);
    preset_->addItem(QStringLiteral("(選ぶと下の設定に入ります)"));
    for (const TransportPreset& p : TransportPresets()) preset_->addItem(QString::fromUtf8(p.name));
    serverLabel_ = t.Place(new QLabel(this), 96, 24, 148, 8);
    serverLabel_->setObjectName(QStringLiteral("presetServer"));
    // Empty until a preset is chosen: a screen reader still names the line.
    serverLabel_->setAccessibleName(QStringLiteral("設定例のサーバ"));
    // activated fires only when the user picks a row, unlike currentIndexChanged. That lets
    // LoadFrom reset the combo to row 0 without running ChoosePreset, and lets the same preset be
    // picked twice.
    connect(preset_, &QComboBox::activated, this, &CMailTransportDlg::ChoosePreset);

    constexpr int top = 30;  // the rows below the presets
    label("SMTP サーバとの接続", top + 8);
    smtpMode_ = combo("smtpMode", kModeItems, 3, top + 8);
    popBeforeSmtp_ =
        t.Place(new QCheckBox(QStringLiteral("送信の前に POP3 サーバにログインする (POP before SMTP)"), this),
                8, top + 26, 236, 10);
    label("POP3 サーバとの接続", top + 40);
    pop3Mode_ = combo("pop3Mode", kModeItems, 3, top + 40);

    label("SMTP 認証", top + 60);
    smtpAuth_ = combo("smtpAuth", kAuthItems, kAuthItemCount, top + 60);
    allowClearAuth_ = t.Place(new QCheckBox(QStringLiteral("暗号化していない接続でも認証する"), this), 8,
                              top + 78, 236, 10);
    clearAuthWarning_ =
        t.Place(new QLabel(QString::fromUtf8(kClearAuthWarningText), this), 18, top + 90, 226, 16);
    clearAuthWarning_->setWordWrap(true);

    label("認証ユーザー名", top + 110);
    textEdit(kAuthUser, "authUser", top + 110, 148);
    label("認証パスワード", top + 127);
    textEdit(kAuthPassword, "authPassword", top + 127, 148);
    edits_[kAuthPassword]->setEchoMode(QLineEdit::Password);
    // Neither the input method nor a context menu gets at the clear text.
    edits_[kAuthPassword]->setAttribute(Qt::WA_InputMethodEnabled, false);
    edits_[kAuthPassword]->setContextMenuPolicy(Qt::NoContextMenu);
    auto* note =
        t.Place(new QLabel(QStringLiteral("空欄のときは発送元設定のメールログイン名とメールパスワード"
                                          "で認証します。"),
                           this),
                8, top + 143, 236, 16);
    note->setWordWrap(true);

    label("追加の CA 証明書", top + 164);
    textEdit(kExtraCaFile, "extraCaFile", top + 164, 106);
    browse_ = t.Place(new QPushButton(QStringLiteral("参照..."), this), 206, top + 163, 38, 14);
    connect(browse_, &QPushButton::clicked, this, &CMailTransportDlg::OnBrowseCaFile);

    label("パスワードコマンド", top + 184);
    textEdit(kPasswordCommand, "passwordCommand", top + 184, 148);
    label("トークンコマンド", top + 201);
    textEdit(kTokenCommand, "tokenCommand", top + 201, 148);
    auto* commandNote = t.Place(new QLabel(QStringLiteral("コマンドが出力する 1 行目をパスワード (トークン) "
                                                          "として使います。シェルは通しません。"),
                                           this),
                                8, top + 217, 236, 16);
    commandNote->setWordWrap(true);
    useKeyring_ = t.Place(new QCheckBox(QStringLiteral("パスワードをキーリングに保存する"), this), 8,
                          top + 236, 236, 10);
    useKeyring_->setObjectName(QStringLiteral("useKeyring"));

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 138, top + 252, 50, 14);
    ok_->setDefault(true);
    // Goes to the overriding accept(), so the values are checked before the dialog can close.
    // Cancel goes straight to reject and leaves values_ and server_ alone.
    connect(ok_, &QPushButton::clicked, this, &CMailTransportDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 194, top + 252, 50, 14);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // These connections come last because UpdateEnabled dereferences nearly all the controls.
    // Adding the first item to a combo already emits currentIndexChanged, which would reach null
    // pointers if connected earlier.
    connect(popBeforeSmtp_, &QCheckBox::toggled, this, &CMailTransportDlg::UpdateEnabled);
    connect(smtpAuth_, &QComboBox::currentIndexChanged, this, &CMailTransportDlg::UpdateEnabled);
    connect(smtpMode_, &QComboBox::currentIndexChanged, this, &CMailTransportDlg::UpdateEnabled);
    connect(pop3Mode_, &QComboBox::currentIndexChanged, this, &CMailTransportDlg::UpdateEnabled);
    // The warning text depends on whether the password is empty, so typing in this edit has to
    // refresh it too.
    connect(edits_[kAuthPassword], &QLineEdit::textChanged, this, &CMailTransportDlg::UpdateEnabled);
}

// Both copies start equal, so without a preset OK leaves the field as it was. A preset changes
// only shownServer_, which keeps ServerField() at the old value until OK.
void CMailTransportDlg::SetServerField(const QString& server) {
    server_ = server;
    shownServer_ = server;
    serverLabel_->clear();
}

void CMailTransportDlg::ChoosePreset(int row) {
    // Row 0 is the hint and -1 means no selection; neither is a preset. Row 1 maps to index 0
    // below.
    if (row <= 0 || row > static_cast<int>(TransportPresets().size())) return;
    const TransportPreset& p = TransportPresets()[static_cast<size_t>(row - 1)];
    // The preset is applied to a scratch object with default settings, and only three of its
    // values are copied to the controls. User name, password, commands, certificate and POP3
    // encryption keep what the dialog shows.
    MailTransportSettings t;
    ApplyPreset(p, t);
    smtpMode_->setCurrentIndex(static_cast<int>(t.smtpMode));
    smtpAuth_->setCurrentIndex(static_cast<int>(t.smtpAuth));
    popBeforeSmtp_->setChecked(t.popBeforeSmtp);
    // The server currently shown goes in, so a second preset builds on the result of the first. An
    // empty result leaves shownServer_ unchanged and the label asks for the server to be entered
    // in the sender settings.
    const std::string server = PresetSmtpServer(p, shownServer_.toStdString());
    if (!server.empty()) shownServer_ = QString::fromStdString(server);
    serverLabel_->setText(server.empty() ? QStringLiteral("SMTP サーバ: 発送元設定で入力してください")
                                         : QStringLiteral("SMTP サーバ: ") + shownServer_);
    // The setters above signal only on a real change, and some of those signals arrive with the
    // preset half applied. This call sees the final combination.
    UpdateEnabled();
}

// Recomputes everything from the widgets, not from values_, so it can run at any time and in any
// order of signals. Disabling an edit does not clear it: TakeValues still reads its text, so
// switching the method back and forth loses nothing.
void CMailTransportDlg::UpdateEnabled() {
    // What does not take part in the sends stays visible but cannot be edited.
    pop3Mode_->setEnabled(popBeforeSmtp_->isChecked());
    const bool auth = smtpAuth_->currentIndex() != static_cast<int>(SmtpAuthMethod::None);
    allowClearAuth_->setEnabled(auth);
    clearAuthWarning_->setEnabled(auth);
    // Encrypted AUTH that falls back to the POP3 password, after a POP3 login
    // in clear, puts that password on the wire in clear all the same: the
    // warning says so, and the send is refused unless clear AUTH is allowed.
    const bool pop3PasswordInClear =
        auth && smtpMode_->currentIndex() != static_cast<int>(TransportMode::Plain) &&
        popBeforeSmtp_->isChecked() && pop3Mode_->currentIndex() == static_cast<int>(TransportMode::Plain) &&
        edits_[kAuthPassword]->text().isEmpty();
    // Example: STARTTLS for SMTP, PLAIN authentication, POP before SMTP ticked, POP3 in 平文 and no
    // password gives the POP3 warning. Typing one character of a password makes the condition
    // false and brings back the general warning.
    clearAuthWarning_->setText(
        QString::fromUtf8(pop3PasswordInClear ? kClearPop3PasswordWarningText : kClearAuthWarningText));
    edits_[kAuthUser]->setEnabled(auth);
    const bool token = UsesToken(static_cast<SmtpAuthMethod>(smtpAuth_->currentIndex()));
    // The password and the token command exclude each other: a mechanism that uses a token enables
    // the command and locks the password. The password command edit is not touched here and stays
    // editable.
    edits_[kAuthPassword]->setEnabled(auth && !token);
    edits_[kTokenCommand]->setEnabled(token);
}

void CMailTransportDlg::LoadFrom(const MailTransportSettings& transport) {
    // Wiped before the assignment, since assigning a string may free or partly reuse the old
    // buffer without clearing it.
    common::WipeSecret(values_.authPassword);
    values_ = transport;
    smtpMode_->setCurrentIndex(static_cast<int>(values_.smtpMode));
    pop3Mode_->setCurrentIndex(static_cast<int>(values_.pop3Mode));
    popBeforeSmtp_->setChecked(values_.popBeforeSmtp);
    smtpAuth_->setCurrentIndex(static_cast<int>(values_.smtpAuth));
    allowClearAuth_->setChecked(values_.allowClearAuth);
    useKeyring_->setChecked(values_.useKeyring);
    preset_->setCurrentIndex(0);
    for (int i = 0; i < kTextFieldCount; ++i) {
        const TextField f = static_cast<TextField>(i);
        // ShownText can lose information, as an undecodable byte becomes U+FFFD. Keeping the shown
        // text lets TakeValues recognise an untouched edit and retain the original bytes instead
        // of converting the replacement character.
        shown_[i] = ShownText(TextOf(values_, f));
        edits_[i]->setText(shown_[i]);
    }
    // The setters above may have run UpdateEnabled while only part of the values was loaded, or
    // not at all when nothing changed, so the state is settled here.
    UpdateEnabled();
}

// Returns true only after the edits, the certificate file and the commands have passed, in that
// order. Each failing path wipes the password in the copy and returns with values_, shown_ and
// server_ unchanged, so the user can correct the input and press OK again.
bool CMailTransportDlg::TakeValues() {
    // Into a copy first: a failed check leaves the values as they were. An
    // edit that still shows what LoadFrom put there keeps its bytes.
    platform::DialogExchange dx(prompt_);
    MailTransportSettings taken = values_;
    // The loop ends at the first text that is refused, so later fields are not examined until that
    // one is corrected.
    for (int i = 0; i < kTextFieldCount && dx.Ok(); ++i) {
        const TextField f = static_cast<TextField>(i);
        if (edits_[i]->text() == shown_[i]) continue;
        std::string sjis;
        if (dx.SjisText(edits_[i], sjis, MaxBytes(f))) {
            common::WipeSecret(TextOf(taken, f));
            TextOf(taken, f) = sjis;
        }
        // Runs for a refused text as well, since sjis may hold the password and would otherwise be
        // freed with its contents intact.
        common::WipeSecret(sjis);
    }
    // A certificate file typed or chosen now must be there; one kept from
    // before is not checked again (it may be on a medium not mounted now).
    if (dx.Ok() && edits_[kExtraCaFile]->text() != shown_[kExtraCaFile] && !taken.extraCaFile.empty() &&
        !IsRegularFile(PathOfSjis(taken.extraCaFile))) {
        prompt_.Show(kCaFileMissingText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        edits_[kExtraCaFile]->setFocus();
        edits_[kExtraCaFile]->selectAll();
        common::WipeSecret(taken.authPassword);
        return false;
    }
    if (!dx.Ok()) {
        common::WipeSecret(taken.authPassword);
        return false;
    }
    taken.smtpMode = static_cast<TransportMode>(smtpMode_->currentIndex());
    taken.pop3Mode = static_cast<TransportMode>(pop3Mode_->currentIndex());
    taken.popBeforeSmtp = popBeforeSmtp_->isChecked();
    taken.smtpAuth = static_cast<SmtpAuthMethod>(smtpAuth_->currentIndex());
    taken.allowClearAuth = allowClearAuth_->isChecked();
    taken.useKeyring = useKeyring_->isChecked();
    // The checks the command line makes too: commands that can be split, a
    // token mechanism with its command (the certificate file is checked above).
    if (const std::string problem = TransportSettingsProblem(taken, false); !problem.empty()) {
        prompt_.Show(problem, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        // The problem comes back as text without naming a field, so the password command is tested
        // again by itself. If it is fine, the token command gets the focus, which also covers a
        // token mechanism whose command is missing.
        QLineEdit* at = SecretCommandProblemFree(taken.passwordCommand) ? edits_[kTokenCommand]
                                                                        : edits_[kPasswordCommand];
        at->setFocus();
        at->selectAll();
        common::WipeSecret(taken.authPassword);
        return false;
    }
    // From here on nothing can fail, so the server, the values and the shown texts change
    // together.
    server_ = shownServer_;
    common::WipeSecret(values_.authPassword);
    values_ = taken;
    common::WipeSecret(taken.authPassword);
    // What the edits show now is what the values hold.
    for (int i = 0; i < kTextFieldCount; ++i) shown_[i] = edits_[i]->text();
    return true;
}

void CMailTransportDlg::accept() {
    // A refused value leaves the dialog open, with the focus on the edit for the certificate and
    // command checks.
    if (TakeValues()) QDialog::accept();
}

// Reads values_ and not the widgets, so edits that OK has not accepted never reach the caller.
void CMailTransportDlg::SaveTo(MailTransportSettings& transport) const {
    transport.smtpMode = values_.smtpMode;
    transport.pop3Mode = values_.pop3Mode;
    transport.popBeforeSmtp = values_.popBeforeSmtp;
    transport.smtpAuth = values_.smtpAuth;
    transport.allowClearAuth = values_.allowClearAuth;
    transport.useKeyring = values_.useKeyring;
    for (int i = 0; i < kTextFieldCount; ++i) {
        const TextField f = static_cast<TextField>(i);
        if (TextOf(transport, f) == TextOf(values_, f)) continue;
        // The loop treats all texts alike, so the old contents of any changed field are wiped, not
        // just the password's.
        common::WipeSecret(TextOf(transport, f));
        TextOf(transport, f) = TextOf(values_, f);
    }
}

void CMailTransportDlg::OnBrowseCaFile() {
    platform::FileDialogRequest req;
    req.title = "CA 証明書ファイルの選択";
    req.filter = "証明書(*.pem;*.crt)|*.pem;*.crt|全て(*.*)|*|";
    const std::string current = edits_[kExtraCaFile]->text().toStdString();
    req.initialFolder = current.empty() ? std::string("/etc/ssl/certs/") : common::FolderOf(current);
    req.mustExist = true;
    std::optional<std::string> chosen = prompt_.ChooseFile(req);
    if (!chosen) return;
    // The chosen path now differs from shown_, so OK converts it to Shift-JIS and checks that the
    // file exists, just as for a typed path. Picking the path already loaded counts as unchanged.
    edits_[kExtraCaFile]->setText(QString::fromStdString(*chosen));
}

bool CMailTransportDlg::Edit(QWidget* parent, MailTransportSettings& transport, platform::IPrompt& prompt,
                             QString* smtpServer) {
    CMailTransportDlg dlg(prompt, parent);
    dlg.LoadFrom(transport);
    // Opened from the sender settings dialog, whose SMTP server edit is named
    // "smtpServer": a preset fills that edit (which that dialog's own OK or
    // Cancel then takes or drops).
    QLineEdit* field = !smtpServer && parent ? parent->findChild<QLineEdit*>(QStringLiteral("smtpServer"),
                                                                             Qt::FindDirectChildrenOnly)
                                             : nullptr;
    // An explicit smtpServer takes precedence: field is looked up only when that pointer is null,
    // so at most one of these two calls runs.
    if (smtpServer) dlg.SetServerField(*smtpServer);
    if (field) dlg.SetServerField(field->text());
    // Leaving here on anything but OK happens before the first write to transport, smtpServer or
    // the parent's edit.
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.SaveTo(transport);
    if (smtpServer) *smtpServer = dlg.ServerField();
    // setText would clear the undo history and move the cursor even for an identical text, so the
    // edit is touched only when a preset changed the server.
    if (field && field->text() != dlg.ServerField()) field->setText(dlg.ServerField());
    return true;
}

}  // namespace wingtap
