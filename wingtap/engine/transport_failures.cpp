/*
 * Builds the Japanese sentences shown when an encrypted or authenticated mail connection is given
 * up. A builder that takes a server puts that label at the front as given and adds the reason and
 * the notice that sending was stopped, except where the authorities file is at fault. A server
 * reply or a TLS library reason passes through ReplyForMessage before it goes into the closing
 * brackets. No state is kept between calls, so the order of calls does not matter.
 */
#include "wingtap/engine/transport_failures.h"

namespace wingtap {

namespace {

using platform::TlsFailure;

// What is wrong, as the sentence's core ("の証明書は有効期限が切れています").
const char* TlsReasonText(TlsFailure f) {
    // Each text opens with the particle that ties it to the server label: "SMTP サーバー mail:465" and
    // "の証明書は有効期限が切れています" make one sentence. CaFileUnreadable is empty because TlsFailureText words
    // that case itself. Without a default, a compiler can warn about an enumerator that has no
    // text yet.
    switch (f) {
        case TlsFailure::None: return "";
        case TlsFailure::CaFileUnreadable: return "";
        case TlsFailure::SetupFailed: return "との暗号化 (TLS) 通信を準備できませんでした";
        case TlsFailure::TimedOut: return "との暗号化 (TLS) の開始が時間内に終わりませんでした";
        case TlsFailure::ConnectionLost: return "が暗号化 (TLS) の開始中に接続を切りました";
        case TlsFailure::HandshakeFailed:
            return "と暗号化 (TLS) 接続を確立できませんでした (TLS "
                   "に対応していないか、共通の方式がありません)";
        case TlsFailure::CertificateExpired: return "の証明書は有効期限が切れています";
        case TlsFailure::CertificateNotYetValid: return "の証明書はまだ有効期間に入っていません";
        case TlsFailure::HostNameMismatch:
            return "の証明書は別のホスト名のものです (接続先の名前と一致しません)";
        case TlsFailure::UnknownIssuer: return "の証明書は信頼されていない発行者 (不明な認証局) のものです";
        case TlsFailure::CertificateRevoked: return "の証明書は失効しています";
        case TlsFailure::CertificateRejected: return "の証明書を確認できませんでした";
    }
    return "";
}

std::string MethodName(SmtpAuthMethod method) {
    switch (method) {
        case SmtpAuthMethod::Plain: return "AUTH PLAIN";
        case SmtpAuthMethod::Login: return "AUTH LOGIN";
        case SmtpAuthMethod::XOAuth2: return "AUTH XOAUTH2";
        case SmtpAuthMethod::OAuthBearer: return "AUTH OAUTHBEARER";
        // Auto ends up here, so the message names both password mechanisms.
        default: return "AUTH PLAIN / AUTH LOGIN";
    }
}

}  // namespace

std::string ServerLabel(MailProtocol protocol, std::string_view host, unsigned port) {
    std::string label = protocol == MailProtocol::Smtp ? "SMTP サーバー " : "POP3 サーバー ";
    // An IPv6 address shows in brackets, so that its port stays apart.
    if (host.find(':') != std::string_view::npos) {
        // Host "::1" with port 25 gives "[::1]:25". The host has to come without brackets, or it
        // would get a second pair.
        label.append("[").append(host).append("]");
    } else {
        label.append(host);
    }
    return label + ":" + std::to_string(port);
}

std::string TlsFailureText(std::string_view server, const platform::TlsStartResult& result,
                           std::string_view caFile) {
    std::string text;
    // This failure lies in a local file, so the sentence names the file and leaves the server out.
    if (result.failure == TlsFailure::CaFileUnreadable) {
        text = "追加の認証局ファイル " + std::string(caFile) + " を読み込めません。送信を中止しました。";
    } else {
        text = std::string(server) + " " + TlsReasonText(result.failure) + "。送信を中止しました。";
    }
    if (!result.reason.empty()) text += " (TLS: " + ReplyForMessage(result.reason) + ")";
    return text;
}

std::string StartTlsNotOfferedText(std::string_view server) {
    return std::string(server) +
           " は STARTTLS (暗号化) に対応していません。暗号化せずに送ることはしないため、送信を中止しました。";
}

std::string StartTlsRefusedText(std::string_view server, std::string_view command, std::string_view reply) {
    std::string text = std::string(server) + " が " + std::string(command) +
                       " (暗号化の開始) を受け付けませんでした。送信を中止しました。";
    // The test is made on the cleaned text: a reply that is empty or only a line end adds no empty
    // brackets.
    std::string shown = ReplyForMessage(reply);
    if (!shown.empty()) text += " (" + shown + ")";
    return text;
}

std::string AuthNotOfferedText(std::string_view server, SmtpAuthMethod method, const SmtpCapabilities& caps) {
    // Without AUTH at all there is no list of mechanisms to show, so this case has its own
    // sentence.
    if (!caps.auth)
        return std::string(server) + " は SMTP 認証 (AUTH) に対応していません。送信を中止しました。";
    std::string offered;
    // The space goes before every name but the first: PLAIN and LOGIN become "PLAIN LOGIN". An
    // empty list is shown as "なし".
    for (const std::string& m : caps.authMechanisms) offered += (offered.empty() ? "" : " ") + m;
    return std::string(server) + " は " + MethodName(method) +
           " に対応していません (対応: " + (offered.empty() ? "なし" : offered) + ")。送信を中止しました。";
}

std::string AuthRefusedText(std::string_view server, std::string_view reply) {
    std::string text =
        std::string(server) +
        " が SMTP 認証を受け付けませんでした。送信を中止しました。ユーザー名とパスワードを確認してください。";
    std::string shown = ReplyForMessage(reply);
    if (!shown.empty()) text += " (" + shown + ")";
    return text;
}

std::string EhloRefusedText(std::string_view server, std::string_view reply) {
    std::string text = std::string(server) + " が EHLO に応じませんでした。送信を中止しました。";
    std::string shown = ReplyForMessage(reply);
    if (!shown.empty()) text += " (" + shown + ")";
    return text;
}

std::string ClearAuthRefusedText() {
    return "暗号化しない SMTP 接続ではパスワードを送りません。送信を中止しました。"
           "暗号化 (STARTTLS または TLS) を選ぶか、暗号化しない認証を許可してください。";
}

std::string ClearPop3PasswordRefusedText() {
    return "SMTP 認証には POP3 と同じパスワードを使いますが、POP3 のログインは暗号化されないため、"
           "そのパスワードが先に平文で送られます。送信を中止しました。"
           "POP3 の接続も暗号化するか、認証パスワードを別に設定するか、暗号化しない認証を許可してください。";
}

std::string ReplyForMessage(std::string_view reply) {
    // Without a line end, find_first_of gives npos and substr then takes the whole reply.
    size_t end = reply.find_first_of("\r\n");
    std::string_view line = reply.substr(0, end);
    std::string out;
    // The bytes are read as unsigned: with a signed char, those from 0x80 up would be negative and
    // be dropped as control bytes instead of becoming '?'.
    for (unsigned char c : line) {
        // The limit counts bytes kept, not bytes read, so dropped control bytes use up none of the
        // 200.
        if (out.size() >= 200) break;
        if (c < 0x20 || c == 0x7f) continue;
        // Only printable ASCII: a server's other bytes are not text we can show.
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace wingtap
