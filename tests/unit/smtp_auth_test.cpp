// The parts of the encrypted and authenticated transport that need no
// connection: what an EHLO reply offers, the AUTH choice and encodings, the
// default ports, and the messages that say why a connection was refused.
#include "wingtap/engine/smtp_auth.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

#include "platform/tls/tls_stream.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/transport_failures.h"

using platform::TlsFailure;
using wingtap::CMailSession;
using wingtap::SmtpAuthMethod;
using wingtap::SmtpCapabilities;
using wingtap::TransportMode;

namespace {

// The rows fix how lines are read: keywords match whole and in either case, and mechanism names
// come back in capitals. For example "250 auth=login cram-md5" gives LOGIN and CRAM-MD5. The older
// AUTH= form adds to the same list as AUTH, without repeats.
TEST(SmtpAuth, EhloReplyKeywords) {
    struct Case {
        const char* name;
        std::string reply;
        bool startTls;
        // Kept apart from the list because a server may announce AUTH and name no mechanism, which
        // gives true with an empty list.
        bool auth;
        std::vector<std::string> mechanisms;
    } cases[] = {
        {"typical",
         "250-mail.example.jp\r\n250-SIZE 1000\r\n250-STARTTLS\r\n250-AUTH PLAIN LOGIN\r\n250 HELP\r\n",
         true,
         true,
         {"PLAIN", "LOGIN"}},
        {"lower case and the old AUTH= form",
         "250-x\r\n250-starttls\r\n250 auth=login cram-md5\r\n",
         true,
         true,
         {"LOGIN", "CRAM-MD5"}},
        {"both AUTH forms: each mechanism once",
         "250-x\r\n250-AUTH PLAIN LOGIN\r\n250 AUTH=PLAIN LOGIN\r\n",
         false,
         true,
         {"PLAIN", "LOGIN"}},
        {"AUTH without mechanisms", "250-x\r\n250 AUTH\r\n", false, true, {}},
        {"nothing offered", "250 mail.example.jp hello\r\n", false, false, {}},
        // The first line is the server's name, even when it reads like a keyword.
        {"server named STARTTLS", "250-STARTTLS\r\n250 HELP\r\n", false, false, {}},
        {"a keyword that only begins alike",
         "250-x\r\n250-STARTTLSX\r\n250 AUTHX PLAIN\r\n",
         false,
         false,
         {}},
        {"lines of another code are not keywords", "250-x\r\n220-STARTTLS\r\n250 HELP\r\n", false, false, {}},
        {"LF line ends", "250-x\n250-STARTTLS\n250 AUTH LOGIN\n", true, true, {"LOGIN"}},
    };
    for (const auto& c : cases) {
        SmtpCapabilities caps = wingtap::ParseEhloReply(c.reply);
        EXPECT_EQ(c.startTls, caps.startTls) << c.name;
        EXPECT_EQ(c.auth, caps.auth) << c.name;
        // Comparing the vectors checks order as well as content, so the mechanisms have to stay in
        // the order the server named them.
        EXPECT_EQ(c.mechanisms, caps.authMechanisms) << c.name;
    }
}

// An empty result means that no login can or should take place. A method set by hand does not fall
// back to another: Plain against a server with LOGIN and CRAM-MD5 gives "". Auto takes PLAIN if
// offered, then LOGIN.
TEST(SmtpAuth, MechanismChoice) {
    SmtpCapabilities both{false, true, {"LOGIN", "PLAIN"}};
    SmtpCapabilities loginOnly{false, true, {"LOGIN", "CRAM-MD5"}};
    SmtpCapabilities plainOnly{false, true, {"PLAIN"}};
    SmtpCapabilities none{false, false, {}};
    struct Case {
        SmtpAuthMethod method;
        // A reference, so the four capability sets above must be declared before the table and
        // outlive it.
        const SmtpCapabilities& caps;
        std::string expected;
    } cases[] = {
        {SmtpAuthMethod::Auto, both, "PLAIN"},  // PLAIN first, whatever the server's order
        {SmtpAuthMethod::Auto, loginOnly, "LOGIN"}, {SmtpAuthMethod::Auto, none, ""},
        {SmtpAuthMethod::Plain, loginOnly, ""},     {SmtpAuthMethod::Plain, plainOnly, "PLAIN"},
        {SmtpAuthMethod::Login, both, "LOGIN"},     {SmtpAuthMethod::Login, plainOnly, ""},
        {SmtpAuthMethod::None, both, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, wingtap::ChooseAuthMechanism(c.method, c.caps))
            << static_cast<int>(c.method) << " " << c.caps.authMechanisms.size();
    }
}

// PLAIN packs an empty authorization identity, the user and the password into one base64 text,
// with a NUL before the user and before the password. For alice and s3cret that is 1 + 5 + 1 + 6 =
// 13 bytes, hence 20 characters ending in two "=". LOGIN sends each answer as a line of its own.
TEST(SmtpAuth, PlainAndLoginEncodings) {
    EXPECT_EQ("AUTH PLAIN AGFsaWNlAHMzY3JldA==\r\n", wingtap::AuthPlainLine("alice", "s3cret"));
    EXPECT_EQ("YWxpY2U=\r\n", wingtap::AuthLoginAnswerLine("alice"));
    // Shift-JIS settings go out as UTF-8, SASL's character set: 山田 / パス.
    const std::string user = wingtap::AuthText("\x8eR\x93\x63");
    // The second byte of a Shift-JIS character may be an ASCII letter, as the p and the X are
    // here. The conversion must take bytes in pairs, or these letters would leak into the
    // password.
    const std::string password = wingtap::AuthText("\x83p\x83X");
    EXPECT_EQ("\xe5\xb1\xb1\xe7\x94\xb0", user);
    // The line is built from text already converted: two names of 6 UTF-8 bytes and two NULs make
    // 14 bytes, so one "=" ends the base64. AuthText has to run before the encoding.
    EXPECT_EQ("AUTH PLAIN AOWxseeUsADjg5Hjgrk=\r\n", wingtap::AuthPlainLine(user, password));
    // Bytes that are not Shift-JIS text go as they are.
    EXPECT_EQ("\x81", wingtap::AuthText("\x81"));
}

// STARTTLS moves SMTP to the submission port but leaves POP3 on 110, where the upgrade happens
// inside a plain session. TLS from the first byte needs ports of its own for both.
TEST(SmtpAuth, DefaultPortsFollowTheMode) {
    struct Case {
        TransportMode mode;
        uint16_t smtp, pop3;
    } cases[] = {
        {TransportMode::Plain, 25, 110},
        {TransportMode::StartTls, 587, 110},
        {TransportMode::Tls, 465, 995},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.smtp, CMailSession::DefaultSmtpPort(c.mode)) << static_cast<int>(c.mode);
        EXPECT_EQ(c.pop3, CMailSession::DefaultPop3Port(c.mode)) << static_cast<int>(c.mode);
    }
}

TEST(TransportFailures, CertificateErrorsBecomeTheirReasons) {
    // The library's error number, the kind it is, and what the message says.
    struct Case {
        // A long, the type in which OpenSSL hands out verification results.
        long verifyError;
        TlsFailure kind;
        std::string phrase;
    } cases[] = {
        {X509_V_ERR_CERT_HAS_EXPIRED, TlsFailure::CertificateExpired, "有効期限が切れています"},
        {X509_V_ERR_CERT_NOT_YET_VALID, TlsFailure::CertificateNotYetValid, "まだ有効期間に入っていません"},
        {X509_V_ERR_HOSTNAME_MISMATCH, TlsFailure::HostNameMismatch, "別のホスト名"},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, TlsFailure::HostNameMismatch, "別のホスト名"},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, TlsFailure::UnknownIssuer, "不明な認証局"},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, TlsFailure::UnknownIssuer, "不明な認証局"},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, TlsFailure::UnknownIssuer, "不明な認証局"},
        {X509_V_ERR_CERT_REVOKED, TlsFailure::CertificateRevoked, "失効"},
        {X509_V_ERR_CERT_SIGNATURE_FAILURE, TlsFailure::CertificateRejected, "証明書を確認できませんでした"},
    };
    for (const auto& c : cases) {
        // The result is filled by hand as a failed handshake would leave it. The reason is taken
        // from the library and not written out here, because its wording may differ between
        // OpenSSL releases.
        platform::TlsStartResult r;
        r.failure = platform::TlsFailureOfVerifyError(c.verifyError);
        r.verifyError = c.verifyError;
        r.reason = X509_verify_cert_error_string(c.verifyError);
        EXPECT_EQ(c.kind, r.failure) << c.verifyError;
        const std::string text = wingtap::TlsFailureText("SMTP サーバー mail.example.jp:587", r);
        // Position 0 means that the message opens with the server's label, and the trailing blank
        // shows that the label ends there.
        EXPECT_EQ(0u, text.find("SMTP サーバー mail.example.jp:587 ")) << text;
        EXPECT_NE(std::string::npos, text.find(c.phrase)) << text;
        // Whatever the reason, the message must also say that sending was stopped.
        EXPECT_NE(std::string::npos, text.find("送信を中止しました")) << text;
        // The library's own words follow, for whoever must look deeper.
        EXPECT_NE(std::string::npos, text.find("(TLS: " + r.reason + ")")) << text;
    }
    // A successful verification must map to no failure at all, not to the general "rejected" kind
    // that other codes get.
    EXPECT_EQ(TlsFailure::None, platform::TlsFailureOfVerifyError(X509_V_OK));
}

TEST(TransportFailures, ServerRepliesAreShownAsOneSafeLine) {
    struct Case {
        std::string reply;
        std::string shown;
    } cases[] = {
        {"535 5.7.8 Authentication credentials invalid\r\n", "535 5.7.8 Authentication credentials invalid"},
        {"454-first\r\n454 second\r\n", "454-first"},
        {std::string("550 a\x1b[2Jb\x7f\tc\r\n"), "550 a[2Jbc"},
        {"550 \xe6\x97\xa5 x\r\n", "550 ??? x"},  // no bytes that might not be text
        {std::string(300, 'x'), std::string(200, 'x')},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, wingtap::ReplyForMessage(c.reply)) << c.reply;
    // An IPv6 address is put in brackets, because "::1:465" would not show where the address ends
    // and the port begins.
    EXPECT_EQ("SMTP サーバー [::1]:465", wingtap::ServerLabel(wingtap::MailProtocol::Smtp, "::1", 465));
    EXPECT_EQ("POP3 サーバー pop.example.jp:995",
              wingtap::ServerLabel(wingtap::MailProtocol::Pop3, "pop.example.jp", 995));
}

TEST(TransportFailures, AuthNotOfferedNamesWhatTheServerOffers) {
    const std::string server = "SMTP サーバー x:587";
    // A server without AUTH has nothing to list, so the message says that it is not supported.
    EXPECT_NE(std::string::npos, wingtap::AuthNotOfferedText(server, SmtpAuthMethod::Auto, SmtpCapabilities{})
                                     .find("対応していません"));
    // When the chosen method is missing, the message names both the method asked for and what the
    // server has, so the user can see which setting to change.
    const std::string text = wingtap::AuthNotOfferedText(server, SmtpAuthMethod::Plain,
                                                         SmtpCapabilities{false, true, {"CRAM-MD5"}});
    EXPECT_NE(std::string::npos, text.find("AUTH PLAIN")) << text;
    EXPECT_NE(std::string::npos, text.find("対応: CRAM-MD5")) << text;
}

}  // namespace
