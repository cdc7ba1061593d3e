// How Wingtap reaches its mail servers beyond what the sender settings file
// holds: encryption of each connection, SMTP AUTH and whether the POP3 login
// before SMTP happens at all. These settings live in their own file next to
// "SenderInf.wtp" (which keeps its 896 bytes unchanged, so older files and
// older programs keep working); a missing file means the defaults below, which
// are exactly the clear-text POP3 login followed by plain SMTP.
#pragma once

#include <string>

namespace wingtap {

// Encryption of one connection.
enum class TransportMode : int {
    Plain = 0,     // clear text (the default)
    StartTls = 1,  // clear greeting, then STARTTLS (SMTP) or STLS (POP3); never falls back to clear
    Tls = 2,       // TLS from the first byte (usually SMTP port 465, POP3 port 995)
};

// SMTP AUTH mechanism, used after EHLO (and after STARTTLS when chosen).
enum class SmtpAuthMethod : int {
    None = 0,         // no AUTH (the default)
    Auto = 1,         // PLAIN when the server offers it, else LOGIN
    Plain = 2,        // AUTH PLAIN
    Login = 3,        // AUTH LOGIN
    XOAuth2 = 4,      // AUTH XOAUTH2 with an OAuth 2.0 access token from the token command
    OAuthBearer = 5,  // AUTH OAUTHBEARER (RFC 7628) with a token from the token command
};

// The mechanisms that sign in with an OAuth 2.0 access token instead of a password.
inline bool UsesToken(SmtpAuthMethod method) {
    return method == SmtpAuthMethod::XOAuth2 || method == SmtpAuthMethod::OAuthBearer;
}

struct MailTransportSettings {
    TransportMode smtpMode = TransportMode::Plain;
    TransportMode pop3Mode = TransportMode::Plain;
    // The POP3 login that opens the relay before each SMTP connection.
    bool popBeforeSmtp = true;
    SmtpAuthMethod smtpAuth = SmtpAuthMethod::None;
    // SMTP AUTH over a connection without TLS is refused unless the user
    // allowed it (a server on the local machine or network, for example); so
    // is AUTH over TLS with the POP3 password (authPassword empty or the same)
    // after a POP3 login in clear, which sends that password in clear first.
    // Otherwise the POP3 login in clear stays allowed: it is what the plain
    // default speaks.
    bool allowClearAuth = false;
    // Empty: the POP3 login name and password of the sender settings.
    std::string authUser;      // Shift-JIS
    std::string authPassword;  // Shift-JIS; never logged, shown or written in clear
    // A PEM file of extra trusted certificate authorities, checked in addition
    // to the system's trust store. Empty: the system's store alone.
    std::string extraCaFile;
    // A command whose first line of standard output is the password, used for
    // the POP3 login and for SMTP AUTH instead of the stored passwords. It runs
    // without a shell (its words split like a program's parameters) and
    // without standard input. Empty: the stored passwords. Shift-JIS.
    std::string passwordCommand;
    // The command that prints an OAuth 2.0 access token (first line of its
    // standard output) for XOAUTH2 and OAUTHBEARER; run for each send session,
    // the same way as the password command. Shift-JIS.
    std::string tokenCommand;
    // Keep the POP3 and SMTP AUTH passwords in the desktop keyring instead of
    // the files.
    bool useKeyring = false;
};

inline constexpr char kMailTransportFileName[] = "SenderTls.wtp";

}  // namespace wingtap
