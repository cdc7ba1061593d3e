#include "wingtap/engine/transport_presets.h"

#include <cctype>

namespace wingtap {

// Sources of the values:
// - Gmail: Google's help page "Read Gmail messages on other email clients
//   using POP" (support.google.com/mail/answer/7104828): smtp.gmail.com,
//   port 465 (SSL) or 587 (TLS), authentication required; an app password
//   with 2-Step Verification, or OAuth 2.0 (XOAUTH2, developers.google.com/
//   gmail/imap/xoauth2-protocol).
// - Outlook.com: Microsoft's "POP, IMAP, and SMTP settings for Outlook.com"
//   (support.microsoft.com): smtp-mail.outlook.com, port 587, STARTTLS;
//   password sign-in ended in September 2024, so OAuth 2.0 (XOAUTH2).
// - Microsoft 365: "Authenticate an IMAP, POP or SMTP connection using OAuth"
//   and the SMTP AUTH client submission settings (learn.microsoft.com):
//   smtp.office365.com, port 587, STARTTLS, XOAUTH2.
// - iCloud Mail: Apple's "iCloud Mail server settings for other email client
//   apps" (support.apple.com/102525): smtp.mail.me.com, port 587, STARTTLS,
//   an app-specific password.
// - Submission: RFC 6409 (message submission on port 587) with STARTTLS
//   (RFC 3207) and SMTP AUTH (RFC 4954), as ISPs that block port 25 ask.
// None of these relays wants a POP3 login first.
const std::vector<TransportPreset>& TransportPresets() {
    static const std::vector<TransportPreset> presets = {
        {"Gmail (OAuth2・587 STARTTLS)", "smtp.gmail.com", 587, TransportMode::StartTls,
         SmtpAuthMethod::XOAuth2, false},
        {"Gmail (アプリ パスワード・465 SSL/TLS)", "smtp.gmail.com", 465, TransportMode::Tls,
         SmtpAuthMethod::Auto, false},
        {"Outlook.com (OAuth2)", "smtp-mail.outlook.com", 587, TransportMode::StartTls,
         SmtpAuthMethod::XOAuth2, false},
        {"Microsoft 365 (OAuth2)", "smtp.office365.com", 587, TransportMode::StartTls,
         SmtpAuthMethod::XOAuth2, false},
        {"iCloud メール (App 用パスワード)", "smtp.mail.me.com", 587, TransportMode::StartTls,
         SmtpAuthMethod::Auto, false},
        {"サブミッション 587 (STARTTLS・認証あり)", nullptr, 587, TransportMode::StartTls,
         SmtpAuthMethod::Auto, false},
    };
    return presets;
}

namespace {

// The host part of a server field.
std::string_view HostOf(std::string_view server) {
    if (!server.empty() && server.front() == '[') {
        const size_t close = server.find(']');
        return close == std::string_view::npos ? server : server.substr(0, close + 1);
    }
    const size_t colon = server.rfind(':');
    if (colon == std::string_view::npos || server.find(':') != colon) return server;  // a bare IPv6 address
    return server.substr(0, colon);
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string PresetSmtpServer(const TransportPreset& preset, std::string_view currentServer) {
    std::string host = preset.host ? std::string(preset.host) : std::string(HostOf(Trimmed(currentServer)));
    if (host.empty()) return {};
    if (host.front() != '[' && host.find(':') != std::string::npos) host = "[" + host + "]";
    return host + ":" + std::to_string(preset.port);
}

void ApplyPreset(const TransportPreset& preset, MailTransportSettings& t) {
    t.smtpMode = preset.smtpMode;
    t.smtpAuth = preset.auth;
    t.popBeforeSmtp = preset.popBeforeSmtp;
}

}  // namespace wingtap
