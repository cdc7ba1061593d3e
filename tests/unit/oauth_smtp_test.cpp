// SMTP AUTH with an OAuth 2.0 token (XOAUTH2, OAUTHBEARER) and passwords from
// a command, against the fake servers: the exact SASL strings, the error
// challenge, a token command that fails or runs too long, a token of 4,000
// characters, and no secret in the transcript, a message or the send log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "peers/fake_mail_server.h"
#include "support/base64.h"
#include "support/file_checks.h"
#include "support/mail_session_fixture.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/message_compose.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/smtp_auth.h"
#include "wingtap/store/sender_settings.h"

using peers::MailResponder;
using testsupport::DecodeBase64;
using testsupport::ReadFileBytes;
using testsupport::Sjis;
using wingtap::CMailSession;
using wingtap::FailureKind;
using wingtap::MailTransportSettings;
using wingtap::SmtpAuthMethod;

namespace {

using Replies = std::map<std::string, std::string>;

constexpr char kToken[] = "ya29.A0-tok_en";
constexpr char kStoredPassword[] = "stored-Pw";
// In a multi-line SMTP reply "250-" announces a further line and "250 " marks the last. All
// mechanisms are offered, so the one that is used follows from the settings and not from a lack of
// choice.
const std::string kEhlo = "250-fake\r\n250-AUTH PLAIN LOGIN XOAUTH2 OAUTHBEARER\r\n250 HELP\r\n";

// The lines of a mail's dialogue that start with prefix.
std::vector<std::string> LinesStarting(const MailResponder::Mail& m, const std::string& prefix) {
    std::vector<std::string> lines;
    // The comparison clamps its length to the line, so a command shorter than the prefix simply
    // does not match and nothing is thrown.
    for (const auto& c : m.commands)
        if (c.compare(0, prefix.size(), prefix) == 0) lines.push_back(c);
    return lines;
}

class OAuthSmtpTest : public testsupport::MailSessionFixture {
protected:
    OAuthSmtpTest() : MailSessionFixture("alice@example.jp", kStoredPassword, 1000) {}
    // Clear text is allowed: the fake servers speak no TLS.
    MailTransportSettings Token(SmtpAuthMethod method, std::string command) {
        MailTransportSettings t;
        t.smtpAuth = method;
        t.allowClearAuth = true;
        // With the POP3 login off, a test sees the SMTP dialogue alone.
        // TokenCommandThatFailsOrHangsSendsNothing turns it on again on purpose.
        t.popBeforeSmtp = false;
        t.tokenCommand = std::move(command);
        return t;
    }
    std::string PrintCommand(const std::string& secret) {
        // The shell's printf repeats its format for each argument, so the secret comes out on the
        // first line and other text on the second. Tests that expect the exact secret thereby show
        // that just the first line is taken. The secret stands in single quotes and must not
        // contain one itself.
        dir.Write("print.sh", "printf '%s\\n' '" + secret + "' 'second line'\n");
        return "sh " + dir / "print.sh";
    }
    // Nothing the session says shows the secret, nor its base64 form.
    void ExpectHidden(const std::string& secret) {
        EXPECT_EQ(transcript.str().find(secret), std::string::npos);
        // Twelve base64 characters encode the first nine bytes. Cutting there keeps the end of the
        // encoding, which depends on the bytes that follow and on padding, out of the search.
        EXPECT_EQ(transcript.str().find(wingtap::Base64EncodeBytes(secret).substr(0, 12)), std::string::npos);
        EXPECT_EQ(session.Failure().reason.find(secret), std::string::npos);
        for (const auto& f : FailureTexts()) EXPECT_EQ(f.find(secret), std::string::npos);
    }
};

}  // namespace

TEST_F(OAuthSmtpTest, EachMechanismSendsItsExactSaslString) {
    // The expected strings are split after \x01 where "auth" follows, because a hex escape takes
    // in every hex digit after it: written together, \x01a would become the single byte 0x1A. An
    // empty authUser stands for the sender's own address, as the first two responses show.
    struct Case {
        SmtpAuthMethod method;
        std::string authUser;
        std::string verb;
        // The decoded response; "%PORT" is the fake server's port.
        std::string response;
    } cases[] = {
        {SmtpAuthMethod::XOAuth2, "", "AUTH XOAUTH2 ",
         std::string("user=alice@example.jp\x01"
                     "auth=Bearer ") +
             kToken + "\x01\x01"},
        {SmtpAuthMethod::OAuthBearer, "", "AUTH OAUTHBEARER ",
         std::string("n,a=alice@example.jp,\x01host=127.0.0.1\x01port=%PORT\x01"
                     "auth=Bearer ") +
             kToken + "\x01\x01"},
        // RFC 5801: ',' and '=' of the user name are escaped in the GS2 header.
        {SmtpAuthMethod::OAuthBearer, "a,b=c", "AUTH OAUTHBEARER ",
         std::string("n,a=a=2Cb=3Dc,\x01host=127.0.0.1\x01port=%PORT\x01"
                     "auth=Bearer ") +
             kToken + "\x01\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + c.authUser);
        // Each case gets its own server, so exactly one mail and one AUTH line can be expected.
        // The port differs from run to run, hence the placeholder in the expected text.
        MailResponder r(Replies{{"EHLO", kEhlo}});
        UseServers(r);
        MailTransportSettings t = Token(c.method, PrintCommand(kToken));
        t.authUser = c.authUser;
        session.SetTransport(t);
        // The transcript is emptied so that the masking check below cannot be met by a line left
        // over from the previous case.
        transcript.str("");
        ASSERT_TRUE(session.SendPlainMail(sender, request).Sent()) << transcript.str();
        r.Stop();
        ASSERT_EQ(r.Mails().size(), 1u);
        const auto auth = LinesStarting(r.Mails()[0], "AUTH");
        ASSERT_EQ(auth.size(), 1u);
        ASSERT_EQ(auth[0].compare(0, c.verb.size(), c.verb), 0) << auth[0];
        ASSERT_EQ(auth[0].substr(auth[0].size() - 2), "\r\n");
        std::string expected = c.response;
        // The address has the form host:port, so the text after the last colon is the port that
        // the client must name in its OAUTHBEARER response.
        const std::string port = r.smtpAddress().substr(r.smtpAddress().rfind(':') + 1);
        // The XOAUTH2 string names no port, so the placeholder may be absent. The 5 is the length
        // of "%PORT".
        if (size_t at = expected.find("%PORT"); at != std::string::npos) expected.replace(at, 5, port);
        // Comparing the decoded bytes checks the separators, the escaping and the two closing \x01
        // bytes all at once.
        EXPECT_EQ(DecodeBase64(auth[0].substr(c.verb.size())), expected);
        // The stored password is not used at all, and the transcript masks the line.
        EXPECT_NE(transcript.str().find("C: " + c.verb + "********"), std::string::npos) << transcript.str();
        ExpectHidden(kToken);
    }
}

TEST_F(OAuthSmtpTest, ErrorChallengeIsAnsweredAndTheSendFailsWithItsStatus) {
    // {"status":"401","schemes":"bearer","scope":"https://mail.google.com/"}
    const std::string challenge =
        "334 "
        "eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJodHRwczovL21haWwuZ29vZ2xlLmNvbS8ifQ=="
        "\r\n";
    struct Case {
        SmtpAuthMethod method;
        std::string answer;  // RFC 7628 3.2.3 for OAUTHBEARER; XOAUTH2 answers empty
    } cases[] = {{SmtpAuthMethod::OAuthBearer, "AQ==\r\n"}, {SmtpAuthMethod::XOAuth2, "\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Two replies serve one login: the entry "AUTH challenge" answers the AUTH line itself,
        // and the entry "AUTH" gives the final refusal once the client has answered the challenge.
        MailResponder r(Replies{{"EHLO", kEhlo},
                                {"AUTH challenge", challenge},
                                {"AUTH", "535 5.7.8 Username and Password not accepted\r\n"}});
        UseServers(r);
        session.SetTransport(Token(c.method, PrintCommand(kToken)));
        transcript.str("");
        EXPECT_EQ(session.SendPlainMail(sender, request), wingtap::MailSendResult::NotSentAtAll());
        r.Stop();
        ASSERT_EQ(r.Mails().size(), 1u);
        // The order is EHLO at 0, AUTH at 1 and the answer to the challenge at 2. The answer is a
        // bare line without a verb, so it is found by position and not with LinesStarting.
        const std::vector<std::string> commands = r.Mails()[0].commands;
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[1].compare(0, 5, "AUTH "), 0);
        EXPECT_EQ(commands[2], c.answer);
        // The session gives up before the envelope, so the server never hears a sender or a
        // recipient.
        EXPECT_TRUE(LinesStarting(r.Mails()[0], "MAIL").empty());
        const wingtap::DeliveryFailure& f = session.Failure();
        EXPECT_EQ(f.kind, FailureKind::Final);
        EXPECT_EQ(f.replyCode, 535);
        EXPECT_TRUE(f.senderSettings);
        // The status arrives in the challenge, one step before the 535 reply. The session must
        // keep it until the login has failed, so that the reason can name both.
        EXPECT_NE(f.reason.find("status: 401"), std::string::npos) << f.reason;
        EXPECT_NE(f.reason.find("535 5.7.8"), std::string::npos) << f.reason;
        ExpectHidden(kToken);
    }
}

// A status given as a number comes back as its digits. When the JSON has no status the whole JSON
// text is returned, so the user still sees what the server said, and an empty challenge gives an
// empty string.
TEST_F(OAuthSmtpTest, ChallengeStatusIsReadFromTheJson) {
    EXPECT_EQ(wingtap::OAuthChallengeStatus("334 eyJzdGF0dXMiOiAiaW52YWxpZF90b2tlbiJ9\r\n"), "invalid_token");
    EXPECT_EQ(wingtap::OAuthChallengeStatus("334 eyJzdGF0dXMiOjQwMX0=\r\n"), "401");  // {"status":401}
    EXPECT_EQ(wingtap::OAuthChallengeStatus("334 eyJlcnJvciI6InguIn0=\r\n"), "{\"error\":\"x.\"}");
    EXPECT_EQ(wingtap::OAuthChallengeStatus("334 \r\n"), "");
}

TEST_F(OAuthSmtpTest, TokenOfFourThousandCharactersGoesInOneAuthLine) {
    std::string token;
    // Cycles through six characters and stops at exactly 4000: 666 full rounds make 3996, and four
    // more characters complete it.
    for (int i = 0; token.size() < 4000; ++i) token += "Ab0-_."[i % 6];
    MailResponder r(Replies{{"EHLO", kEhlo}});
    UseServers(r);
    session.SetTransport(Token(SmtpAuthMethod::XOAuth2, PrintCommand(token)));
    ASSERT_TRUE(session.SendPlainMail(sender, request).Sent()) << transcript.str();
    r.Stop();
    ASSERT_EQ(r.Mails().size(), 1u);
    const auto auth = LinesStarting(r.Mails()[0], "AUTH XOAUTH2 ");
    ASSERT_EQ(auth.size(), 1u);
    // The decoded response has 21 + 1 + 12 + 4000 + 2 = 4036 bytes, which is 5384 in base64. With
    // the 13 characters of the verb and the line end the line has 5399. Breaking the base64 into
    // several lines would leave this one shorter.
    EXPECT_GT(auth[0].size(), 5000u);
    EXPECT_EQ(DecodeBase64(auth[0].substr(13)),
              "user=alice@example.jp\x01"
              "auth=Bearer " +
                  token + "\x01\x01");
    EXPECT_EQ(r.mailsAccepted(), 1);
    ExpectHidden(token);
}

// The first command prints a token before it fails, which shows that its output is dropped when
// the exit code is not 0 and that the reason quotes the error stream alone. The reason also names
// just the program, not its arguments.
TEST_F(OAuthSmtpTest, TokenCommandThatFailsOrHangsSendsNothing) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        std::string command;
        std::string inReason;
    } cases[] = {
        {"fails", "sh -c 'echo token-123; echo \"refresh token expired\" >&2; exit 2'",
         "トークンコマンド「sh」が終了コード 2 で終わりました: refresh token expired"},
        {"hangs", "sleep 20", "トークンコマンド「sleep」が 300 ミリ秒以内に終わりませんでした"},
        {"missing", "/nonexistent/oauth-helper", "を起動できません"},
        {"none set", "", "トークンコマンドが設定されていない"},
    };
    session.SetCommandTimeLimit(milliseconds(300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailResponder r(Replies{{"EHLO", kEhlo}});
        UseServers(r);
        MailTransportSettings t = Token(SmtpAuthMethod::OAuthBearer, c.command);
        // With the POP3 login on, the zero count of POP3 connections below has a meaning: the
        // command runs before the first connection of either protocol. With it off the count would
        // be zero in any case.
        t.popBeforeSmtp = true;
        session.SetTransport(t);
        const auto start = steady_clock::now();
        EXPECT_EQ(session.SendPlainMail(sender, request), wingtap::MailSendResult::NotSentAtAll());
        // The bound lies well above the 300 ms limit and far below the 20 seconds of the sleep, so
        // it is met only when the hanging command is not waited for.
        EXPECT_LT(steady_clock::now() - start, seconds(3));
        r.Stop();
        // A command that fails costs no connection at all.
        EXPECT_EQ(r.pop3Connections(), 0);
        EXPECT_EQ(r.smtpConnections(), 0);
        EXPECT_EQ(session.Failure().kind, FailureKind::Final);
        EXPECT_NE(session.Failure().reason.find(c.inReason), std::string::npos) << session.Failure().reason;
        EXPECT_EQ(session.Failure().reason.find("token-123"), std::string::npos);
    }
}

// Three different passwords are in play: the fixture's stored one, authPassword and the one the
// command prints. Both logins must carry the last, so the command outranks each stored value. The
// POP3 login happens because popBeforeSmtp keeps its default here.
TEST_F(OAuthSmtpTest, PasswordCommandServesThePop3LoginAndAuth) {
    // The command prints UTF-8: it goes to both servers as it came.
    const std::string fromCommand = "cmd-Pw-パス";
    MailResponder r(Replies{{"EHLO", kEhlo}});
    UseServers(r);
    MailTransportSettings t;
    t.smtpAuth = SmtpAuthMethod::Plain;
    t.allowClearAuth = true;
    t.authPassword = "other-stored";
    t.passwordCommand = PrintCommand(fromCommand);
    session.SetTransport(t);
    ASSERT_TRUE(session.SendPlainMail(sender, request).Sent()) << transcript.str();
    r.Stop();
    const auto pop3 = r.Pop3Lines();
    ASSERT_GE(pop3.size(), 2u);
    EXPECT_EQ(pop3[1], "PASS " + fromCommand + "\r\n");
    const auto auth = LinesStarting(r.Mails()[0], "AUTH PLAIN ");
    ASSERT_EQ(auth.size(), 1u);
    // A PLAIN response is an empty authorization identity, NUL, the user, NUL and the password.
    // The length 18 (1 + 16 + 1) has to be given, since a C string would end at its first byte,
    // the leading NUL.
    EXPECT_EQ(DecodeBase64(auth[0].substr(11)), std::string("\0alice@example.jp\0", 18) + fromCommand);
    ExpectHidden(fromCommand);
    EXPECT_NE(transcript.str().find("PASS ********"), std::string::npos);
}

TEST_F(OAuthSmtpTest, PasswordCommandWithPop3InClearIsRefusedBeforeEncryptedAuth) {
    // The command's password would cross in clear in the POP3 login first.
    MailResponder r(Replies{{"EHLO", kEhlo}});
    UseServers(r);
    MailTransportSettings t;
    // STARTTLS protects the SMTP login alone, and the POP3 login keeps its default mode. The
    // refusal must therefore come from looking at both logins before connecting; a check of SMTP
    // by itself would let the password go out over POP3.
    t.smtpMode = wingtap::TransportMode::StartTls;
    t.smtpAuth = SmtpAuthMethod::Login;
    t.authPassword = "different-from-pop3";
    t.passwordCommand = PrintCommand("pw");
    session.SetTransport(t);
    EXPECT_EQ(session.SendPlainMail(sender, request), wingtap::MailSendResult::NotSentAtAll());
    r.Stop();
    EXPECT_EQ(r.pop3Connections(), 0);
    EXPECT_EQ(r.smtpConnections(), 0);
    EXPECT_TRUE(session.Failure().senderSettings);
}

// Through the send action: the log entry's reason carries the command's own
// words; the token shows in neither the log nor the kept copy.
TEST(OAuthSendAction, FailedTokenCommandIsTheLoggedReason) {
    using namespace wingtap;
    TempDir dir;
    std::filesystem::create_directory(dir / "log");
    // The log and kept-copy folders are made beforehand, so the action has somewhere to write and
    // the search at the end covers both.
    std::filesystem::create_directory(dir / "keep");
    dir.Write("body.txt", Sjis("本文です。\r\n"));
    MailResponder server(Replies{{"EHLO", kEhlo}});
    const SenderSettings sender = testsupport::SenderOf(server, {.password = ""});
    SendForm form;
    form.title = Sjis("件名");
    form.textFile = dir / "body.txt";
    form.recipientName = Sjis("宛先");
    form.recipientAddress = "you@example.jp";
    SendPlan plan = PlanSend(form, dir.path());
    ASSERT_EQ(plan.status, SendPlanStatus::Ready);
    common::FixedClock clock{common::MakeLocalTime(2027, 1, 4, 9, 0, 0)};
    CSendAction action(sender, dir.path(), plan, &clock);
    action.SetTimeLimits({2000, 2000, 2000});
    MailTransportSettings t;
    t.smtpAuth = SmtpAuthMethod::XOAuth2;
    t.allowClearAuth = true;
    // The token goes to standard output and the explanation to standard error, so the log can be
    // checked for the second and for the absence of the first.
    t.tokenCommand = "sh -c 'echo tok-SECRET; echo \"consent revoked\" >&2; exit 1'";
    action.SetTransport(t);
    const SendActionReport report = action.Run();
    server.Stop();
    ASSERT_EQ(report.attempts.size(), 1u);
    EXPECT_EQ(report.attempts[0].result, AttemptResult::Failed);
    EXPECT_EQ(report.attempts[0].tries, 1);  // a command that fails is not tried again
    EXPECT_EQ(server.smtpConnections(), 0);
    // The log is stored in Shift-JIS. The expected reason is converted to match, and the log is
    // turned back into UTF-8 just for the failure message.
    const std::string log = ReadFileBytes(report.attempts[0].logPath);
    EXPECT_NE(log.find(Sjis("理由: トークンコマンド「sh」が終了コード 1 で終わりました: consent revoked")),
              std::string::npos)
        << testsupport::Utf8(log);
    // Looks for a part of the token, so that a shortened or partly masked copy would be found as
    // well.
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
    // Walks everything below the temporary folder, so a file that the action writes elsewhere than
    // in log or keep is searched too. Folders are skipped because they have no bytes to read.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadFileBytes(entry.path().string()).find("tok-SECRET"), std::string::npos) << entry.path();
    }
}
