// The mail session with transport settings, against fake servers in clear
// text: the default stays today's dialogue, EHLO and AUTH with the password
// masked, and every refusal that must leave the wire before anything secret
// (or anything at all) is said.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "peers/fake_mail_server.h"
#include "support/mail_session_fixture.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/store/sender_settings.h"

using peers::CloseNow;
using peers::MailResponder;
using peers::Read;
using peers::ReadBytes;
using peers::Say;
using peers::ScriptedServer;
using peers::Silence;
using platform::TcpClient;
using wingtap::CMailSession;
using wingtap::ConnectResult;
using wingtap::MailTransportSettings;
using wingtap::SmtpAuthMethod;
using wingtap::SmtpSetupResult;
using wingtap::TransportMode;

namespace {

using Replies = std::map<std::string, std::string>;

// Also the POP3 password of the sender, so the fake server must read it in clear in PASS while the
// transcript may not contain it.
constexpr char kPassword[] = "s3cret-Pw";
constexpr char kPasswordPlainB64[] = "AGRypKIoDGXhA2CrpX3Prl==";  // NUL alice NUL s3cret-Pw
constexpr char kPasswordB64[] = "czNjcmV0LVB3";                   // s3cret-Pw
constexpr char kUserB64[] = "YWxpY2U=";                           // alice

// Takes its servers, sender, request, session and transcript from the fixture. The session and
// transcript are shared by all cases of a looped test, so a loop must clear or allow for what the
// case before it left there.
class MailTransportTest : public testsupport::MailSessionFixture {
protected:
    MailTransportTest() : MailSessionFixture("alice", kPassword, 500) {}
    // Neither the transcript nor a message shows the password in any form.
    void ExpectPasswordHidden() {
        // Both base64 forms are needed, because the encoding depends on where the password starts.
        // In AUTH PLAIN it follows NUL alice NUL, which is 7 bytes, so it starts one byte into a
        // group of three and its letters differ from those of the password encoded alone.
        for (const char* secret : {kPassword, kPasswordPlainB64, kPasswordB64}) {
            EXPECT_EQ(std::string::npos, transcript.str().find(secret)) << secret;
            for (const auto& f : FailureTexts()) EXPECT_EQ(std::string::npos, f.find(secret)) << f;
        }
    }
};

// ---------------------------------------------------------------------------
// Whole deliveries against the fake servers

TEST_F(MailTransportTest, DefaultSettingsSpeakTodaysDialogueByteForByte) {
    // One command list per run: index 0 without any SetTransport call, index 1 with
    // default-constructed settings.
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> pop3;
    for (bool set : {false, true}) {
        MailResponder r;
        UseServers(r);
        // A fresh session for each run, so the first one has never seen SetTransport. It therefore
        // needs its time limits and hello name set by hand.
        CMailSession s;
        s.SetTimeLimits(limits);
        s.SetHelloName("client.example.jp");
        if (set) s.SetTransport(MailTransportSettings{});
        ASSERT_TRUE(s.SendPlainMail(sender, request).Sent());
        // The responder is stopped before its records are read; keep this order in each test that
        // uses one.
        r.Stop();
        ASSERT_EQ(1u, r.Mails().size());
        commands.push_back(r.Mails()[0].commands);
        pop3 = r.Pop3Lines();
    }
    EXPECT_EQ(commands[0], commands[1]);
    EXPECT_EQ("EHLO client.example.jp\r\n", commands[1].front());
    // Holds the lines of the second run, since each pass overwrites pop3. The login fetches no
    // mail: QUIT follows PASS directly.
    EXPECT_EQ(
        (std::vector<std::string>{"USER alice\r\n", std::string("PASS ") + kPassword + "\r\n", "QUIT\r\n"}),
        pop3);
}

TEST_F(MailTransportTest, AuthInClearWhereAllowedSaysEhloAndMasksThePassword) {
    // AUTH stands on a middle line of the reply ("250-" continues, "250 " ends it), so the session
    // has to look through the whole reply. LOGIN is listed first, yet Auto is expected to choose
    // PLAIN.
    const std::string ehlo = "250-fake\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n";
    struct Case {
        SmtpAuthMethod method;
        std::vector<std::string> authLines;  // what the server must read between EHLO and MAIL
        std::vector<std::string> shown;      // how the transcript shows them
    } cases[] = {
        {SmtpAuthMethod::Auto,
         {std::string("AUTH PLAIN ") + kPasswordPlainB64 + "\r\n"},
         {"C: AUTH PLAIN ********"}},
        {SmtpAuthMethod::Login,
         {"AUTH LOGIN\r\n", std::string(kUserB64) + "\r\n", std::string(kPasswordB64) + "\r\n"},
         {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: ********", "S: 334 UGFzc3dvcmQ6", "C: ********"}},
    };
    // The LOGIN case expects the user name to be masked as well: both client answers to the 334
    // prompts appear as asterisks.
    for (const auto& c : cases) {
        // Only the EHLO reply is replaced; the responder answers the other commands, including the
        // 334 prompts of AUTH LOGIN, by itself.
        MailResponder r(Replies{{"EHLO", ehlo}});
        UseServers(r);
        MailTransportSettings t;
        t.smtpAuth = c.method;
        t.allowClearAuth = true;
        t.popBeforeSmtp = false;
        session.SetTransport(t);
        // Empties the shared transcript, so that the searches below cannot be met by lines of the
        // previous case.
        transcript.str("");
        ASSERT_TRUE(session.SendPlainMail(sender, request).Sent()) << transcript.str();
        r.Stop();
        EXPECT_EQ(0, r.pop3Connections()) << "the POP3 login was left out";
        ASSERT_EQ(1u, r.Mails().size());
        std::vector<std::string> expected = {"EHLO client.example.jp\r\n"};
        expected.insert(expected.end(), c.authLines.begin(), c.authLines.end());
        expected.push_back("MAIL FROM:<me@example.jp>\r\n");
        const std::vector<std::string> got = r.Mails()[0].commands;
        // Guards the range below: without it, begin() + expected.size() could pass the end of a
        // short dialogue. Just the opening is compared, up to MAIL FROM; the envelope and data
        // after it are not this test's concern.
        ASSERT_GE(got.size(), expected.size());
        EXPECT_EQ(expected, std::vector<std::string>(got.begin(), got.begin() + expected.size()));
        // The transcript shows the AUTH steps in order, masked.
        const std::string text = transcript.str();
        // Each search resumes at the start of the last match, which enforces the order. Two equal
        // lines in the table need a different one between them, as the two masked answers have in
        // the second 334 prompt. After a miss, at is npos and the remaining lines fail too.
        size_t at = 0;
        for (const std::string& line : c.shown) {
            at = text.find(line + "\n", at);
            EXPECT_NE(std::string::npos, at) << line << "\n" << text;
        }
        // "EHLO " does not contain "HELO ", so this catches a fallback to the older greeting and
        // nothing else.
        EXPECT_EQ(std::string::npos, text.find("HELO "));
        ExpectPasswordHidden();
    }
}

TEST_F(MailTransportTest, AuthUserAndPasswordOfTheTransportComeFirst) {
    MailResponder r(Replies{{"EHLO", "250-fake\r\n250 AUTH PLAIN\r\n"}});
    UseServers(r);
    // popBeforeSmtp keeps its default here, so both logins take place and can be seen using
    // different credentials.
    MailTransportSettings t;
    t.smtpAuth = SmtpAuthMethod::Plain;
    t.allowClearAuth = true;
    t.authUser = "bob";
    t.authPassword = "other";
    session.SetTransport(t);
    ASSERT_TRUE(session.SendPlainMail(sender, request).Sent());
    r.Stop();
    // NUL bob NUL other; the POP3 login still used the sender settings' own.
    EXPECT_EQ("AUTH PLAIN AGJvYgBvdGhlcg==\r\n", r.Mails()[0].commands[1]);
    EXPECT_EQ("USER alice\r\n", r.Pop3Lines()[0]);
}

// allowClearAuth is left at its default, and that alone must cause the refusal. The POP3 login
// normally comes before SMTP, so the settings have to be checked before that too: both connection
// counts must be zero.
TEST_F(MailTransportTest, AuthOverClearTextIsRefusedBeforeAnyConnection) {
    for (SmtpAuthMethod method : {SmtpAuthMethod::Auto, SmtpAuthMethod::Plain, SmtpAuthMethod::Login}) {
        MailResponder r;
        UseServers(r);
        MailTransportSettings t;
        t.smtpAuth = method;
        session.SetTransport(t);
        EXPECT_EQ(wingtap::MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
        r.Stop();
        EXPECT_EQ(0, r.pop3Connections());
        EXPECT_EQ(0, r.smtpConnections());
        // Exactly one, although the session is reused for three methods: each SendPlainMail must
        // start with an empty failure list.
        ASSERT_EQ(1u, session.Failures().size());
        EXPECT_NE(std::string::npos,
                  session.Failures()[0].text.find("暗号化しない SMTP 接続ではパスワードを送りません"));
    }
}

// Here the connection is in order and only the login fails, so the session takes its leave with
// QUIT, unlike the failed STARTTLS cases further down, where it just closes.
TEST_F(MailTransportTest, RefusedAuthIsQuitWithoutTheEnvelope) {
    struct Case {
        const char* name;
        Replies replies;
        // Part of the message shown to the user. It must carry the server's own reply or, when no
        // offered mechanism fits, the list of those offered.
        std::string phrase;
    } cases[] = {
        {"wrong password",
         {{"EHLO", "250-fake\r\n250 AUTH PLAIN LOGIN\r\n"}, {"AUTH", "535 5.7.8 credentials invalid\r\n"}},
         "535 5.7.8 credentials invalid"},
        {"no AUTH offered", {{"EHLO", "250-fake\r\n250 HELP\r\n"}}, "SMTP 認証 (AUTH) に対応していません"},
        {"only other mechanisms", {{"EHLO", "250-fake\r\n250 AUTH CRAM-MD5\r\n"}}, "対応: CRAM-MD5"},
        {"EHLO refused",
         {{"EHLO", "502 not here\r\n"}},
         "EHLO に応じませんでした。送信を中止しました。 (502 not here)"},
    };
    for (const auto& c : cases) {
        MailResponder r(c.replies);
        UseServers(r);
        MailTransportSettings t;
        t.smtpAuth = SmtpAuthMethod::Auto;
        t.allowClearAuth = true;
        t.popBeforeSmtp = false;
        session.SetTransport(t);
        EXPECT_EQ(wingtap::MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request)) << c.name;
        r.Stop();
        // The responder keeps a record for a dialogue that delivered nothing, so one entry here
        // means one SMTP connection.
        ASSERT_EQ(1u, r.Mails().size()) << c.name;
        const std::vector<std::string> commands = r.Mails()[0].commands;
        EXPECT_EQ("QUIT\r\n", commands.back()) << c.name;
        // rfind with position 0 is a prefix test: it gives 0 only if the line begins with MAIL.
        for (const auto& line : commands) EXPECT_NE(0u, line.rfind("MAIL", 0)) << c.name << ": " << line;
        ASSERT_EQ(1u, session.Failures().size()) << c.name;
        EXPECT_NE(std::string::npos, session.Failures()[0].text.find(c.phrase)) << session.Failures()[0].text;
        ExpectPasswordHidden();
    }
}

// ---------------------------------------------------------------------------
// STARTTLS, STLS and TLS that cannot start: nothing more is said

TEST_F(MailTransportTest, StartTlsThatCannotStartClosesWithoutAnotherWord) {
    const std::string offered = "250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n";
    // In a script, Read takes one line from the client and Say sends text. ReadBytes takes the raw
    // handshake bytes, which need not contain a line end.
    struct Case {
        const char* name;
        std::vector<peers::Step> script;  // after the greeting
        SmtpSetupResult expected;
        std::vector<std::string> read;  // what the server must have read, all of it
        std::string phrase;
    } cases[] = {
        {"not offered",
         {Read(), Say("250-fake\r\n250 AUTH PLAIN LOGIN\r\n"), Silence()},
         SmtpSetupResult::StartTlsNotOffered,
         {"EHLO client.example.jp\r\n"},
         "STARTTLS (暗号化) に対応していません"},
        {"refused",
         {Read(), Say(offered), Read(), Say("454 TLS not available\r\n"), Silence()},
         SmtpSetupResult::StartTlsRefused,
         {"EHLO client.example.jp\r\n", "STARTTLS\r\n"},
         "(454 TLS not available)"},
        {"no answer to STARTTLS",
         {Read(), Say(offered), Read(), Silence()},
         SmtpSetupResult::StartTlsRefused,
         {"EHLO client.example.jp\r\n", "STARTTLS\r\n"},
         "STARTTLS (暗号化の開始) を受け付けませんでした"},
        {"clear text after 220",
         {Read(), Say(offered), Read(), Say("220 go ahead\r\n"), ReadBytes(), Say("250 this is no TLS\r\n"),
          Silence()},
         SmtpSetupResult::TlsFailed,
         {"EHLO client.example.jp\r\n", "STARTTLS\r\n"},
         "暗号化 (TLS) 接続を確立できませんでした"},
        {"silent after 220",
         {Read(), Say(offered), Read(), Say("220 go ahead\r\n"), Silence()},
         SmtpSetupResult::TlsFailed,
         {"EHLO client.example.jp\r\n", "STARTTLS\r\n"},
         "時間内に終わりませんでした"},
    };
    for (const auto& c : cases) {
        std::vector<peers::Step> script = {Say("220 ready\r\n")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        // One script per connection. This server has a single one, so its lines are in Lines()[0].
        ScriptedServer server({script});
        MailTransportSettings t;
        t.smtpMode = TransportMode::StartTls;
        t.smtpAuth = SmtpAuthMethod::Auto;
        session.SetTransport(t);
        TcpClient socket;
        const auto start = std::chrono::steady_clock::now();
        // ConnectSmtp and SetUpSmtp are called directly, because SendPlainMail would not return
        // the SmtpSetupResult that tells these cases apart.
        ASSERT_EQ(ConnectResult::Ok, session.ConnectSmtp(socket, server.address())) << c.name;
        EXPECT_EQ(c.expected, session.SetUpSmtp(socket, "alice", kPassword)) << c.name;
        // Against a silent server the session's own time limits have to end the wait; the four
        // seconds leave room for that while still catching a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.name;
        EXPECT_FALSE(socket.IsOpen()) << c.name;
        std::vector<std::string> read = server.Lines()[0];
        // The ClientHello of the handshake cases is no line of text; drop it.
        while (read.size() > c.read.size()) read.pop_back();
        EXPECT_EQ(c.read, read) << c.name;
        // Direct calls do not start a new failure list, so entries of earlier cases may remain;
        // back() is the one of this case.
        ASSERT_FALSE(session.Failures().empty()) << c.name;
        EXPECT_NE(std::string::npos, session.Failures().back().text.find(c.phrase))
            << c.name << ": " << session.Failures().back().text;
        // No command went out after the refusal.
        const std::string text = transcript.str();
        EXPECT_EQ(std::string::npos, text.find("C: AUTH")) << c.name;
        transcript.str("");
    }
}

TEST_F(MailTransportTest, Pop3StlsThatCannotStartSendsNoLogin) {
    struct Case {
        const char* name;
        // Complete from the greeting on, unlike the SMTP table above, whose loop adds the
        // greeting.
        std::vector<peers::Step> script;
        std::string phrase;
    } cases[] = {
        {"STLS refused",
         {Say("+OK ready\r\n"), Read(), Say("-ERR Unknown command\r\n"), Silence()},
         "STLS (暗号化の開始) を受け付けませんでした。送信を中止しました。 (-ERR Unknown command)"},
        {"clear text after +OK",
         {Say("+OK ready\r\n"), Read(), Say("+OK go\r\n"), ReadBytes(), Say("+OK but no TLS\r\n"), Silence()},
         "暗号化 (TLS) 接続を確立できませんでした"},
    };
    for (const auto& c : cases) {
        ScriptedServer pop3({c.script});
        // A working SMTP server stands ready, so its zero connections show that the session gave
        // up after POP3 and not for lack of a server.
        MailResponder smtp;
        common::SetFieldText(sender.pop3Server, pop3.address());
        common::SetFieldText(sender.smtpServer, smtp.smtpAddress());
        MailTransportSettings t;
        t.pop3Mode = TransportMode::StartTls;
        session.SetTransport(t);
        EXPECT_EQ(wingtap::MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request)) << c.name;
        smtp.Stop();
        EXPECT_EQ(0, smtp.smtpConnections()) << c.name;
        std::vector<std::string> read = pop3.Lines()[0];
        ASSERT_FALSE(read.empty());
        EXPECT_EQ("STLS\r\n", read[0]) << c.name;
        // Goes through all recorded lines, which may include handshake bytes after STLS, for any
        // trace of the login.
        for (const auto& line : read) {
            EXPECT_EQ(std::string::npos, line.find("USER")) << c.name;
            EXPECT_EQ(std::string::npos, line.find(kPassword)) << c.name;
        }
        ASSERT_FALSE(session.Failures().empty());
        // Stops at the colon, since the port differs from run to run.
        EXPECT_NE(std::string::npos, session.Failures().back().text.find("POP3 サーバー 127.0.0.1:"));
        EXPECT_NE(std::string::npos, session.Failures().back().text.find(c.phrase))
            << session.Failures().back().text;
    }
}

TEST_F(MailTransportTest, TlsFromTheFirstByteAgainstAClearServerFailsBeforeTheGreeting) {
    // Two scripts for two connections: the first sends plain text where a TLS answer is due, the
    // second says nothing, so the handshake can end only by its time limit.
    ScriptedServer server({{Say("220 clear text greeting\r\n"), Silence()}, {Silence()}});
    MailTransportSettings t;
    t.smtpMode = TransportMode::Tls;
    session.SetTransport(t);
    for (int i = 0; i < 2; ++i) {  // a talking server, then a silent one
        TcpClient socket;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ConnectResult::TlsFailed, session.ConnectSmtp(socket, server.address())) << i;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << i;
        EXPECT_FALSE(socket.IsOpen());
    }
    EXPECT_EQ(std::string::npos, transcript.str().find("S: 220")) << "the greeting is not read in clear";
    // One failure for each ConnectSmtp call; they add up because no SendPlainMail starts the list
    // anew.
    EXPECT_EQ(2u, session.Failures().size());
}

TEST_F(MailTransportTest, UnreadableAuthoritiesFileStopsBeforeTheHandshake) {
    // No ReadBytes after "220 go ahead": the session must close before it sends any handshake
    // bytes.
    ScriptedServer server({{Say("220 ready\r\n"), Read(), Say("250-fake\r\n250 STARTTLS\r\n"), Read(),
                            Say("220 go ahead\r\n"), Silence()}});
    MailTransportSettings t;
    t.smtpMode = TransportMode::StartTls;
    // Never created in the temporary directory. The connection itself still succeeds; the bad path
    // shows only when SetUpSmtp comes to start TLS.
    t.extraCaFile = dir / "missing-ca.pem";
    session.SetTransport(t);
    TcpClient socket;
    ASSERT_EQ(ConnectResult::Ok, session.ConnectSmtp(socket, server.address()));
    EXPECT_EQ(SmtpSetupResult::TlsFailed, session.SetUpSmtp(socket, "alice", kPassword));
    EXPECT_FALSE(socket.IsOpen());
    // Just one message, naming the file at its very start; a second, general TLS failure on top of
    // it would break this count.
    ASSERT_EQ(1u, session.Failures().size());
    EXPECT_EQ(0u, session.Failures()[0].text.find("追加の認証局ファイル " + (dir / "missing-ca.pem") +
                                                  " を読み込めません"))
        << session.Failures()[0].text;
}

}  // namespace
