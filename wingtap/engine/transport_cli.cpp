/*
 * Shows or changes the encryption and authentication settings from key=value arguments.
 * RunTransportCommand has ParseTransportArguments apply them to a copy of the current settings,
 * then reads any requested passwords through the given reader, and only when everything is
 * accepted changes the document and saves it. A refusal before that point therefore leaves the
 * document as it was. The name tables serve printing, parsing and error messages alike, and text
 * is converted between the terminal's UTF-8 and the Shift-JIS of the settings on the way in and
 * out.
 */
#include "wingtap/engine/transport_cli.h"

#include <sys/stat.h>

#include <cstring>
#include <map>

#include "common/fixed_text.h"
#include "common/secret_wipe.h"
#include "common/sjis.h"
#include "wingtap/engine/secret_command.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/sender_settings.h"
#include "wingtap/store/wingtap_doc.h"

namespace wingtap {

namespace {

// One byte less than the field, so that a terminating NUL still fits after the longest password.
constexpr size_t kPop3PasswordMax = sizeof(SenderSettings::password) - 1;

// A new mode needs a row here, or NameOf prints it as an empty value and ValueOf cannot accept it.
// The row order is the order in which Choices lists the names.
const std::vector<std::pair<std::string, TransportMode>> kModes = {
    {"none", TransportMode::Plain}, {"starttls", TransportMode::StartTls}, {"tls", TransportMode::Tls}};
const std::vector<std::pair<std::string, SmtpAuthMethod>> kMethods = {
    {"none", SmtpAuthMethod::None},       {"auto", SmtpAuthMethod::Auto},
    {"plain", SmtpAuthMethod::Plain},     {"login", SmtpAuthMethod::Login},
    {"xoauth2", SmtpAuthMethod::XOAuth2}, {"oauthbearer", SmtpAuthMethod::OAuthBearer}};

template <typename T>
std::string NameOf(const std::vector<std::pair<std::string, T>>& table, T value) {
    for (const auto& [name, v] : table)
        if (v == value) return name;
    return "";
}

// The match is exact and case-sensitive: "tls" is found, "TLS" is not.
template <typename T>
std::optional<T> ValueOf(const std::vector<std::pair<std::string, T>>& table, std::string_view name) {
    for (const auto& [n, v] : table)
        if (n == name) return v;
    return std::nullopt;
}

// For kModes this gives "none | starttls | tls".
template <typename T>
std::string Choices(const std::vector<std::pair<std::string, T>>& table) {
    std::string s;
    for (const auto& [n, v] : table) s += (s.empty() ? "" : " | ") + n;
    return s;
}

std::string OnOff(bool b) { return b ? "on" : "off"; }

// The settings hold paths in Shift-JIS while the file system is asked in UTF-8; a path that does
// not convert counts as not existing. stat follows symbolic links, so a link to a regular file is
// accepted.
bool IsRegularFile(const std::string& sjisPath) {
    const common::SjisResult path = common::SjisToUtf8(sjisPath);
    struct stat st {};
    return path.ok && ::stat(path.text.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A terminal's UTF-8 text as Shift-JIS of at most max bytes; the problem otherwise.
std::optional<std::string> SjisOf(std::string_view what, std::string_view utf8, size_t max,
                                  std::string& problem) {
    common::SjisResult r = common::Utf8ToSjis(utf8);
    if (!r.ok) {
        problem = std::string(what) + " に Shift-JIS で表せない文字「" + r.badChar + "」があります。";
        return std::nullopt;
    }
    // The limit counts Shift-JIS bytes, not characters: five full-width kana take 10 bytes here,
    // although they came in as 15 bytes of UTF-8.
    if (r.text.size() > max) {
        problem =
            std::string(what) + " は " + std::to_string(max) + " バイト以内 (Shift-JIS) で指定してください。";
        // RunTransportCommand passes passwords through here too, so refused text is wiped before
        // it is freed.
        common::WipeSecret(r.text);
        return std::nullopt;
    }
    return r.text;
}

}  // namespace

// The keys are those ParseTransportArguments accepts, so a printed line can be given back as an
// argument. The passwords have no line here, and a new setting needs one in both places.
std::string TransportSettingsLines(const MailTransportSettings& t) {
    auto text = [](const std::string& sjis) { return common::SjisToUtf8Lossy(sjis); };
    std::string s;
    s += "smtp-security=" + NameOf(kModes, t.smtpMode) + "\n";
    s += "pop3-security=" + NameOf(kModes, t.pop3Mode) + "\n";
    s += "auth=" + NameOf(kMethods, t.smtpAuth) + "\n";
    s += "clear-auth=" + OnOff(t.allowClearAuth) + "\n";
    s += "auth-user=" + text(t.authUser) + "\n";
    s += "pop3-login=" + OnOff(t.popBeforeSmtp) + "\n";
    s += "password-command=" + text(t.passwordCommand) + "\n";
    s += "token-command=" + text(t.tokenCommand) + "\n";
    s += "ca-file=" + text(t.extraCaFile) + "\n";
    s += "keyring=" + OnOff(t.useKeyring) + "\n";
    return s;
}

// Checks the settings as a whole and returns the first problem, or an empty string when there is
// none. It must see the final values, since one rule spans two settings: a token method needs a
// token command.
std::string TransportSettingsProblem(const MailTransportSettings& t, bool caFileChanged) {
    if (std::string p = SecretCommandProblem(t.passwordCommand); !p.empty()) return "password-command: " + p;
    if (std::string p = SecretCommandProblem(t.tokenCommand); !p.empty()) return "token-command: " + p;
    if (UsesToken(t.smtpAuth) && t.tokenCommand.empty())
        return "XOAUTH2 と OAUTHBEARER にはトークンコマンド (token-command) が必要です。";
    // Only a newly given path is checked. If a stored certificate file has since disappeared,
    // other settings can still be changed.
    if (caFileChanged && !t.extraCaFile.empty() && !IsRegularFile(t.extraCaFile))
        return "指定された CA 証明書ファイルが存在しません。";
    return {};
}

// Arguments are applied from left to right on a copy of current, so settings not named keep their
// values and a repeated key takes its last value. The first bad argument ends the parsing.
TransportArguments ParseTransportArguments(const std::vector<std::string>& args,
                                           const MailTransportSettings& current) {
    TransportArguments r;
    r.transport = current;
    MailTransportSettings& t = r.transport;
    bool caFileChanged = false;
    // The copy of current brought the stored password along, so it is wiped before the refusal is
    // returned. r is moved out and must not be used afterwards, which is why each call is returned
    // at once.
    auto refuse = [&](std::string problem) {
        r.ok = false;
        r.problem = std::move(problem);
        common::WipeSecret(t.authPassword);
        return std::move(r);
    };
    for (const std::string& arg : args) {
        const size_t eq = arg.find('=');
        // The message gives the argument's position, counted from 1, and not its text, which might
        // hold a password typed in the wrong form. The subtraction works only while arg is a
        // reference into args.
        if (eq == std::string::npos || eq == 0)
            return refuse("引数 " + std::to_string(&arg - args.data() + 1) +
                          " は key=value の形ではありません。");
        const std::string key = arg.substr(0, eq);
        // Splitting at the first "=" lets the value hold more of them: "token-command=get
        // --user=me" has the value "get --user=me". An empty value is allowed and clears a text
        // setting.
        const std::string value = arg.substr(eq + 1);
        std::string problem;
        // This helper and the two after it return false with problem filled in, leaving the target
        // setting untouched.
        auto onOff = [&](bool& into) {
            if (value == "on" || value == "off") {
                into = value == "on";
                return true;
            }
            problem = key + " には on か off を指定してください。";
            return false;
        };
        auto mode = [&](TransportMode& into) {
            if (auto m = ValueOf(kModes, value)) {
                into = *m;
                return true;
            }
            problem = key + " には " + Choices(kModes) + " のどれかを指定してください。";
            return false;
        };
        auto text = [&](std::string& into, size_t max) {
            std::optional<std::string> sjis = SjisOf(key, value, max, problem);
            if (!sjis) return false;
            into = *sjis;
            return true;
        };
        // Each branch must set ok, and must also fill problem when it sets false, because the
        // common refusal after the chain reports it.
        bool ok;
        if (key == "smtp-security") {
            ok = mode(t.smtpMode);
        } else if (key == "pop3-security") {
            ok = mode(t.pop3Mode);
        } else if (key == "auth") {
            const auto m = ValueOf(kMethods, value);
            ok = m.has_value();
            if (ok)
                t.smtpAuth = *m;
            else
                problem = "auth には " + Choices(kMethods) + " のどれかを指定してください。";
        } else if (key == "clear-auth") {
            ok = onOff(t.allowClearAuth);
        } else if (key == "auth-user") {
            ok = text(t.authUser, kAuthUserMax);
        } else if (key == "pop3-login") {
            ok = onOff(t.popBeforeSmtp);
        } else if (key == "password-command") {
            ok = text(t.passwordCommand, kPasswordCommandMax);
        } else if (key == "token-command") {
            ok = text(t.tokenCommand, kTokenCommandMax);
        } else if (key == "ca-file") {
            ok = text(t.extraCaFile, kExtraCaFileMax);
            // Giving the stored path again is no change and is not checked. Once set the flag
            // stays set, even if a later ca-file argument returns to the old path.
            caFileChanged = caFileChanged || (ok && t.extraCaFile != current.extraCaFile);
        } else if (key == "keyring") {
            ok = onOff(t.useKeyring);
        } else if (key == "auth-password" || key == "pop3-password") {
            // Never the password itself: the arguments of a process are
            // visible to every user of the machine.
            ok = value == "-";
            if (!ok) {
                problem = key + " は " + key + "=- と指定し、パスワードは標準入力から 1 行で渡してください。";
            } else if (key == "auth-password") {
                // The order flag is settled by whichever password key comes first. With
                // "pop3-password=- auth-password=-" the POP3 branch sets it to false, and
                // readPop3Password then keeps this branch from changing it; repeats have no effect
                // either.
                if (!r.readPop3Password) r.authPasswordFirst = true;
                r.readAuthPassword = true;
            } else {
                if (!r.readAuthPassword) r.authPasswordFirst = false;
                r.readPop3Password = true;
            }
        } else {
            return refuse("「" + key + "」という設定はありません。Wingtap --help で一覧を確認してください。");
        }
        if (!ok) return refuse(problem);
    }
    // Runs after the loop so that order does not matter: "auth=xoauth2" may stand before the
    // token-command it depends on.
    if (std::string p = TransportSettingsProblem(t, caFileChanged); !p.empty()) return refuse(p);
    r.ok = true;
    return r;
}

// Returns kTransportExitOk or kTransportExitRefused. Settings go to out, while problems go to err,
// so the printed settings can be read by another program.
int RunTransportCommand(CWingtapDoc& doc, const std::vector<std::string>& args, const PasswordReader& read,
                        std::ostream& out, std::ostream& err) {
    // Problems from loading are only reported; the command still goes on with the settings the
    // document holds.
    for (const common::Status& problem : doc.LoadProblems()) err << problem.message() << "\n";
    if (args.empty()) {
        out << TransportSettingsLines(doc.transport);
        return kTransportExitOk;
    }
    TransportArguments parsed = ParseTransportArguments(args, doc.transport);
    if (!parsed.ok) {
        err << "Wingtap --transport: " << parsed.problem << "\n";
        return kTransportExitRefused;
    }
    // The passwords, in the order of their arguments, one line each.
    struct Secret {
        bool wanted;
        const char* key;
        const char* what;
        size_t max;
        std::string sjis;
        // Wipes the password on every way out of the function, including the early returns below.
        ~Secret() { common::WipeSecret(sjis); }
    } secrets[2] = {{parsed.readAuthPassword, "auth-password", "SMTP 認証のパスワード", kAuthPasswordMax, {}},
                    {parsed.readPop3Password, "pop3-password", "POP3 のパスワード", kPop3PasswordMax, {}}};
    // The first line read belongs to the password named first. The swap comes before any reading,
    // and from here on an entry is told by its key, not its index.
    if (!parsed.authPasswordFirst) std::swap(secrets[0], secrets[1]);
    for (Secret& s : secrets) {
        if (!s.wanted) continue;
        std::optional<std::string> line = read(s.what);
        // No line at all is a refusal, and it comes before the document is touched, even if the
        // other password was already read.
        if (!line) {
            err << "Wingtap --transport: " << s.key << " の値が標準入力にありません。\n";
            return kTransportExitRefused;
        }
        std::string problem;
        std::optional<std::string> sjis = SjisOf(s.key, *line, s.max, problem);
        // Wiped before the result is checked, so that the success and the refusal path both clear
        // the line.
        common::WipeSecret(*line);
        if (!sjis) {
            err << "Wingtap --transport: " << problem << "\n";
            return kTransportExitRefused;
        }
        s.sjis = std::move(*sjis);
    }
    const bool senderChanged = parsed.readPop3Password;
    for (const Secret& s : secrets) {
        if (!s.wanted) continue;
        // The two passwords live in different places: the SMTP one in the transport settings, the
        // POP3 one in a fixed-size field of the sender settings.
        if (std::strcmp(s.key, "auth-password") == 0) {
            // Assigning may free the old buffer without clearing it, so the old password is wiped
            // first.
            common::WipeSecret(parsed.transport.authPassword);
            parsed.transport.authPassword = s.sjis;
        } else {
            common::SetFieldText(doc.sender.password, s.sjis);
        }
    }
    common::WipeSecret(doc.transport.authPassword);
    // Without an auth-password argument parsed.transport still carries the password copied from
    // the document, so this assignment keeps it although the document's own copy was just wiped.
    doc.transport = parsed.transport;
    common::WipeSecret(parsed.transport.authPassword);
    // A warning (the keyring could not take a password, which the file keeps
    // instead) is said; the settings are saved all the same.
    bool senderWritten = false;
    if (common::Status saved = doc.SaveTransportSettings(&senderWritten); !saved.ok()) {
        err << "Wingtap --transport: " << saved.message() << "\n";
        // Anything worse than a warning ends the command before the sender settings are saved,
        // although the document in memory has already changed.
        if (saved.severity() != common::Severity::Warning) return kTransportExitRefused;
    }
    // A new POP3 password needs the sender settings saved as well, unless the save above reported
    // through senderWritten that it has done so.
    if (senderChanged && !senderWritten) {
        if (common::Status saved = doc.SaveSenderSettings(); !saved.ok()) {
            err << "Wingtap --transport: " << saved.message() << "\n";
            if (saved.severity() != common::Severity::Warning) return kTransportExitRefused;
        }
    }
    return kTransportExitOk;
}

// The keys and choices are written out by hand, not taken from the tables, so a change in
// ParseTransportArguments has to be made here too. Its message for an unknown key sends the user
// to this list.
std::string TransportHelpText() {
    return "  --transport                   暗号化と認証の設定を key=value "
           "の行で表示します(パスワードは表示しません)\n"
           "  --transport key=value ...     暗号化と認証の設定を変えて保存し、終了します\n"
           "                                (成功: 終了コード 0、設定できないとき: 2 と理由)\n"
           "      smtp-security=none|starttls|tls   SMTP サーバとの接続\n"
           "      pop3-security=none|starttls|tls   POP3 サーバとの接続\n"
           "      auth=none|auto|plain|login|xoauth2|oauthbearer   SMTP 認証\n"
           "      clear-auth=on|off         暗号化していない接続でも認証する\n"
           "      auth-user=名前            認証ユーザー名(空: メールログイン名)\n"
           "      pop3-login=on|off         送信の前に POP3 サーバにログインする\n"
           "      password-command=コマンド パスワードを出力するコマンド(1 行目を使用)\n"
           "      token-command=コマンド    OAuth2 のアクセストークンを出力するコマンド(1 行目を使用)\n"
           "      ca-file=パス              追加の CA 証明書ファイル\n"
           "      keyring=on|off            パスワードをキーリングに保存する\n"
           "      auth-password=-           認証パスワードを標準入力から 1 行読みます\n"
           "      pop3-password=-           メールパスワードを標準入力から 1 行読みます\n"
           "    コマンドはシェルを通さずに実行します(標準入力なし、30 秒まで)。\n"
           "    例: Wingtap --transport smtp-security=starttls auth=xoauth2 "
           "\"token-command=/home/me/bin/get-token me@example.jp\"\n"
           "        echo 'app-password' | Wingtap --transport auth=plain auth-password=-\n";
}

}  // namespace wingtap
