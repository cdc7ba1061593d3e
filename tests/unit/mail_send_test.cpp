// Whole deliveries of the mail session (POP3 login, SMTP envelope, message,
// end of the data, quit) against fake servers on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "peers/fake_mail_server.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/message_compose.h"
#include "wingtap/store/sender_settings.h"

using common::SetFieldText;
using wingtap::CMailSession;
using wingtap::MailSendResult;
using wingtap::SenderSettings;
using wingtap::SendRequest;

namespace {

using testsupport::Sjis;
using testsupport::Utf8;

using peers::Verbs;

class MailSendTest : public ::testing::Test {
protected:
    void SetUpServers(std::map<std::string, std::string> smtp = {},
                      std::map<std::string, std::string> pop3 = {}) {
        server = std::make_unique<peers::MailResponder>(std::move(smtp), std::move(pop3));
        sender = testsupport::SenderOf(*server, {.name = Sjis("差出 人")});
        std::memset(&request, 0, sizeof request);
        SetFieldText(request.recipientName, Sjis("宛先 太郎"));
        SetFieldText(request.recipientAddress, "you@example.jp");
        SetFieldText(request.title, Sjis("会議 notice"));
        body = Sjis("%NAME 様\r\n.dot line\r\n本日 %DATE %TIME\r\n");
        dir.Write("body.txt", body);
        SetFieldText(request.textFile, dir / "body.txt");
        session.SetTimeLimits(limits);
        session.SetHelloName("client.example.jp");
    }
    void AddAttachment(const std::string& bytes) {
        attachment = bytes;
        dir.Write("data.bin", bytes);
        SetFieldText(request.attachFile, dir / "data.bin");
    }
    // What the session must have written after DATA; the Message-ID is new
    // for every mail, so it is taken from the mail the server got.
    std::string Expected(bool multipart, const std::string& received) const {
        wingtap::MailContent m;
        const size_t id = received.find("\r\nMessage-ID: ");
        const size_t idEnd = id == std::string::npos ? id : received.find("\r\n", id + 2);
        const std::string messageId =
            id == std::string::npos ? std::string() : received.substr(id + 14, idEnd - id - 14);
        m.stamp = stamp;
        m.messageId = messageId;
        m.senderName = common::FieldText(sender.senderName);
        m.senderAddress = common::FieldText(sender.senderAddress);
        m.recipientName = common::FieldText(request.recipientName);
        m.recipientAddress = common::FieldText(request.recipientAddress);
        m.title = common::FieldText(request.title);
        std::string text = wingtap::ReplacePlaceholders(body, m.recipientName, m.recipientAddress, stamp);
        m.bodyText = text;
        m.withAttachment = multipart;
        m.attachName = "data.bin";
        m.attachBytes = attachment;
        return wingtap::ComposeMessage(m);
    }

    TempDir dir;
    std::unique_ptr<peers::MailResponder> server;
    SenderSettings sender{};
    SendRequest request{};
    std::string body, attachment;
    // Month, day, hour and minute all have a single digit, so the expected "03月09日 07時05分" also
    // shows that they are padded with zeros. Members are initialised in the order of declaration:
    // clock needs stamp and session needs the address of clock, so these three lines keep their
    // order.
    time_t stamp = common::MakeLocalTime(2024, 3, 9, 7, 5, 0);
    common::FixedClock clock{stamp};
    CMailSession session{&clock};
    platform::TcpTimeLimits limits{1000, 500, 1000};
};

TEST_F(MailSendTest, PlainMailGoesOutAsComposedAfterPop3LoginAndLogout) {
    SetUpServers();
    EXPECT_EQ(MailSendResult::SentWith(5), session.SendPlainMail(sender, request));
    server->Stop();

    EXPECT_EQ((std::vector<std::string>{"USER alice\r\n", "PASS s3cret\r\n", "QUIT\r\n"}),
              server->Pop3Lines());
    auto mails = server->Mails();
    ASSERT_EQ(1u, mails.size());
    EXPECT_EQ((std::vector<std::string>{"EHLO client.example.jp\r\n", "MAIL FROM:<me@example.jp>\r\n",
                                        "RCPT TO:<you@example.jp>\r\n", "DATA\r\n", "QUIT\r\n"}),
              mails[0].commands);
    EXPECT_EQ(Expected(false, mails[0].data), mails[0].data + std::string(wingtap::kEndOfData));
    EXPECT_EQ(stamp, session.timeStamp);
    EXPECT_EQ(Sjis("宛先 太郎 様\r\n.dot line\r\n本日 2024年03月09日 07時05分\r\n"), session.bodyText);
    EXPECT_TRUE(session.Failures().empty());
}

TEST_F(MailSendTest, MultipartMailCountsEveryByteAfterTheHeaderLines) {
    SetUpServers();
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 7));
    AddAttachment(bytes);
    const MailSendResult result = session.SendMultipartMail(sender, request);
    server->Stop();

    auto mails = server->Mails();
    ASSERT_EQ(1u, mails.size());
    std::string expected = Expected(true, mails[0].data);
    EXPECT_EQ(expected, mails[0].data + std::string(wingtap::kEndOfData));
    size_t headers =
        wingtap::FromHeaderLine(common::FieldText(sender.senderName), "me@example.jp").size() +
        wingtap::ToHeaderLine(common::FieldText(request.recipientName), "you@example.jp").size() +
        wingtap::SubjectHeaderLine(common::FieldText(request.title)).size();
    EXPECT_EQ(MailSendResult::SentWith(expected.size() - headers), result);
    EXPECT_EQ("QUIT\r\n", mails[0].commands.back());
}

// Failures: what the result is, whether SMTP was reached and the message
// handed over, and whether another try may help (4xx) or not (5xx), with the
// server's words as the reason.
TEST_F(MailSendTest, FailuresAndTheirResults) {
    using wingtap::FailureKind;
    struct Case {
        const char* name;
        std::map<std::string, std::string> smtp, pop3;
        MailSendResult expected;
        int smtpConnections;
        bool bodyRead;
        FailureKind kind;
        int replyCode;
        const char* reason;  // part of the reason (UTF-8)
    } cases[] = {
        {"POP3 greeting refused",
         {},
         {{"greeting", "-ERR go away\r\n"}},
         MailSendResult::NotSentAtAll(),
         0,
         false,
         FailureKind::Temporary,
         0,
         "「-ERR go away」"},
        {"POP3 login refused",
         {},
         {{"PASS", "-ERR wrong password\r\n"}},
         MailSendResult::NotSentAtAll(),
         0,
         false,
         FailureKind::Final,
         0,
         "PASS に「-ERR wrong password」"},
        {"POP3 login in use",
         {},
         {{"PASS", "-ERR [IN-USE] locked\r\n"}},
         MailSendResult::NotSentAtAll(),
         0,
         false,
         FailureKind::Temporary,
         0,
         "[IN-USE]"},
        {"POP3 user lower-case ok",
         {},
         {{"USER", "+ok\r\n"}},
         MailSendResult::NotSentAtAll(),
         0,
         false,
         FailureKind::Final,
         0,
         "USER"},
        {"SMTP greeting refused",
         {{"greeting", "554 no service\r\n"}},
         {},
         MailSendResult::NotSentAtAll(),
         1,
         false,
         FailureKind::Final,
         554,
         "554 no service"},
        {"SMTP busy",
         {{"greeting", "421 4.3.2 busy\r\n"}},
         {},
         MailSendResult::NotSentAtAll(),
         1,
         false,
         FailureKind::Temporary,
         421,
         "421 4.3.2 busy"},
        {"MAIL FROM refused",
         {{"MAIL", "550 no relay\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EnvelopeResult::MailFromRefused),
         1,
         false,
         FailureKind::Final,
         550,
         "MAIL FROM に「550 no relay」"},
        {"RCPT TO unknown user",
         {{"RCPT", "550 5.1.1 no such user\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EnvelopeResult::RcptToRefused),
         1,
         false,
         FailureKind::Final,
         550,
         "RCPT TO <you@example.jp> に「550 5.1.1 no such user」"},
        {"RCPT TO greylisted",
         {{"RCPT", "450 4.2.0 try later\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EnvelopeResult::RcptToRefused),
         1,
         false,
         FailureKind::Temporary,
         450,
         "450 4.2.0 try later"},
        {"RCPT TO answered 251",
         {{"RCPT", "251 will forward\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EnvelopeResult::RcptToRefused),
         1,
         false,
         FailureKind::Final,
         251,
         "251"},
        {"DATA refused",
         {{"DATA", "554 no\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EnvelopeResult::DataRefused),
         1,
         false,
         FailureKind::Final,
         554,
         "DATA"},
        {"EHLO and HELO refused",
         {{"EHLO", "502 no\r\n"}, {"HELO", "502 no\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EnvelopeResult::HeloRefused),
         1,
         false,
         FailureKind::Final,
         502,
         "HELO"},
        {"message rejected at its end",
         {{".", "554 5.7.1 spam\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EndOfDataResult::NotAccepted),
         1,
         true,
         FailureKind::Final,
         554,
         "554 5.7.1 spam"},
        {"message deferred at its end",
         {{".", "451 4.3.0 queue full\r\n"}},
         {},
         MailSendResult::Failed(wingtap::EndOfDataResult::NotAccepted),
         1,
         true,
         FailureKind::Temporary,
         451,
         "451 4.3.0 queue full"},
    };
    for (const auto& c : cases) {
        SetUpServers(c.smtp, c.pop3);
        CMailSession s(&clock);
        s.SetTimeLimits(limits);
        EXPECT_EQ(c.expected, s.SendPlainMail(sender, request)) << c.name;
        server->Stop();
        EXPECT_EQ(c.smtpConnections, server->smtpConnections()) << c.name;
        EXPECT_EQ(c.bodyRead, !s.bodyText.empty()) << c.name;
        EXPECT_EQ(c.kind, s.Failure().kind) << c.name;
        EXPECT_EQ(c.replyCode, s.Failure().replyCode) << c.name;
        EXPECT_NE(std::string::npos, s.Failure().reason.find(c.reason))
            << c.name << ": " << s.Failure().reason;
        auto mails = server->Mails();
        if (c.smtpConnections > 0 && c.expected != MailSendResult::NotSentAtAll()) {
            // Once the SMTP connection is open it is always quit.
            ASSERT_EQ(1u, mails.size()) << c.name;
            EXPECT_EQ("QUIT", Verbs(mails[0].commands).back()) << c.name;
        }
        EXPECT_TRUE(s.Failures().empty()) << c.name;
    }
}

TEST_F(MailSendTest, ValueThatWouldBreakALineRefusesTheSendBeforeConnecting) {
    SetUpServers();
    struct Case {
        const char* name;
        char* field;
        size_t size;
        std::string value;
    };
    std::vector<Case> cases = {
        {"sender name", sender.senderName, sizeof sender.senderName, "Me\r\nBcc: x@evil"},
        {"sender address", sender.senderAddress, sizeof sender.senderAddress,
         "me@example.jp>\r\nRCPT TO:<x@evil"},
        {"login name", sender.loginName, sizeof sender.loginName, "alice\nDELE 1"},
        {"password", sender.password, sizeof sender.password, "pw\rQUIT"},
        {"recipient name", request.recipientName, sizeof request.recipientName, "You\n"},
        {"recipient address", request.recipientAddress, sizeof request.recipientAddress, "you@example.jp\r"},
        {"title", request.title, sizeof request.title, "Hi\r\nX-Evil: 1"},
    };
    for (const auto& c : cases) {
        std::string saved(c.field, c.size);
        std::memset(c.field, 0, c.size);
        std::memcpy(c.field, c.value.data(), c.value.size());
        EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request)) << c.name;
        std::memcpy(c.field, saved.data(), c.size);
    }
    // The attachment's file name goes into two header lines.
    dir.Write("evil\r\nX-Evil: 1.bin", "abc");
    SetFieldText(request.attachFile, dir / "evil\r\nX-Evil: 1.bin");
    EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendMultipartMail(sender, request));
    server->Stop();
    EXPECT_EQ(0, server->pop3Connections());
    EXPECT_EQ(0, server->smtpConnections());
}

TEST_F(MailSendTest, FileThatCannotBeReadCostsNoConnection) {
    SetUpServers();
    SetFieldText(request.textFile, dir / "missing.txt");
    EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
    SetFieldText(request.textFile, dir / "body.txt");
    SetFieldText(request.attachFile, dir / "missing.bin");
    EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendMultipartMail(sender, request));
    server->Stop();
    EXPECT_EQ(0, server->pop3Connections());
}

TEST_F(MailSendTest, ServerThatAcceptsAndNeverAnswersEndsAtTheTimeLimit) {
    SetUpServers();
    peers::ScriptedServer silent({{peers::Silence()}});
    SetFieldText(sender.pop3Server, silent.address());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
    // The silent peer holds the connection for seconds; only the limit ends it sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(1, silent.Accepted());
    EXPECT_TRUE(session.Failures().empty());
}

TEST_F(MailSendTest, SilentAfterTheEndOfTheDataIsNotDelivered) {
    // The SMTP side answers everything but never confirms the message.
    SetUpServers();
    peers::ScriptedServer smtp(
        {{peers::Say("220 hi\r\n"), peers::Read(), peers::Say("250 a\r\n"), peers::Read(),
          peers::Say("250 b\r\n"), peers::Read(), peers::Say("250 c\r\n"), peers::Read(),
          peers::Say("354 go\r\n"), peers::Silence()}});
    SetFieldText(sender.smtpServer, smtp.address());
    EXPECT_EQ(MailSendResult::Failed(wingtap::EndOfDataResult::NoReply),
              session.SendPlainMail(sender, request));
    // The whole mail went out: whether the server has it cannot be known.
    EXPECT_EQ(wingtap::FailureKind::Unknown, session.Failure().kind);
    auto lines = smtp.Lines();
    ASSERT_FALSE(lines[0].empty());
    EXPECT_EQ("QUIT\r\n", lines[0].back());
}

TEST_F(MailSendTest, ResetDuringTheDialogueIsReturnedAsAFailureOfThatSend) {
    SetUpServers();
    peers::ScriptedServer pop3(
        {{peers::Say("+OK hi\r\n"), peers::Read(), peers::Wait(100), peers::ResetNow()}});
    SetFieldText(sender.pop3Server, pop3.address());
    session.SetTimeLimits({1000, 2000, 1000});
    EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
    ASSERT_EQ(1u, session.Failures().size());
    EXPECT_EQ("RxSocket: WSAECONNRESET", session.Failures()[0].text);
    EXPECT_EQ(wingtap::FailureKind::Temporary, session.Failure().kind);
    EXPECT_NE(std::string::npos, session.Failure().reason.find("WSAECONNRESET")) << session.Failure().reason;
    // The next send starts with no failures of its own.
    SetFieldText(sender.pop3Server, server->pop3Address());
    EXPECT_EQ(MailSendResult::SentWith(5), session.SendPlainMail(sender, request));
    EXPECT_TRUE(session.Failures().empty());
}

TEST_F(MailSendTest, MultiLineGreetingAndHeloReplySplitOverPacketsStillDeliver) {
    SetUpServers();
    using peers::Read;
    using peers::Say;
    using peers::Wait;
    peers::ScriptedServer smtp(
        {{Say("220-mail.example.jp ESMTP\r\n"), Wait(200), Say("220 ready\r\n"), Read(),
          Say("250-mail.example.jp\r\n250-PIPELINING\r\n"), Wait(200), Say("250 8BITMIME\r\n"), Read(),
          Say("250 ok\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("354 go\r\n"), peers::Silence()}});
    // The script ends at the message; its lines are read until the client quits.
    SetFieldText(sender.smtpServer, smtp.address());
    session.SetTimeLimits({1000, 1000, 1000});
    // No reply to the end of the data comes, but everything before it passed.
    EXPECT_EQ(MailSendResult::Failed(wingtap::EndOfDataResult::NoReply),
              session.SendPlainMail(sender, request));
    auto lines = smtp.Lines()[0];
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"EHLO client.example.jp\r\n", "MAIL FROM:<me@example.jp>\r\n",
                                        "RCPT TO:<you@example.jp>\r\n", "DATA\r\n"}),
              std::vector<std::string>(lines.begin(), lines.begin() + 4));
}

TEST_F(MailSendTest, WholeSendEndsAtTheSessionLimit) {
    // Each POP3 reply comes 400 ms after its command, well inside the 2 s
    // receive limit, but the dialogue takes longer than the session's 1 s.
    SetUpServers();
    using peers::Read;
    using peers::Say;
    using peers::Wait;
    peers::ScriptedServer pop3({{Wait(400), Say("+OK hi\r\n"), Read(), Wait(400), Say("+OK\r\n"), Read(),
                                 Wait(400), Say("+OK\r\n"), Read(), Wait(400), Say("+OK bye\r\n")}});
    SetFieldText(sender.pop3Server, pop3.address());
    session.SetTimeLimits({2000, 2000, 2000});
    session.SetSessionTimeLimit(std::chrono::milliseconds(1000));
    EXPECT_EQ(MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
    server->Stop();
    EXPECT_EQ(0, server->smtpConnections());
    // The same dialogue goes through with the default limit.
    CMailSession patient(&clock);
    patient.SetTimeLimits({2000, 2000, 2000});
    peers::ScriptedServer pop3Again({{Wait(400), Say("+OK hi\r\n"), Read(), Wait(400), Say("+OK\r\n"), Read(),
                                      Wait(400), Say("+OK\r\n"), Read(), Wait(400), Say("+OK bye\r\n")}});
    SetUpServers();
    SetFieldText(sender.pop3Server, pop3Again.address());
    EXPECT_EQ(MailSendResult::SentWith(5), patient.SendPlainMail(sender, request));
}

TEST_F(MailSendTest, TranscriptShowsTheDialogueWithThePasswordMasked) {
    SetUpServers();
    SetFieldText(sender.password, "pa55-Word");
    std::ostringstream log;
    session.SetTranscript(&log);
    ASSERT_EQ(MailSendResult::SentWith(5), session.SendPlainMail(sender, request));
    const std::string t = log.str();
    EXPECT_EQ(std::string::npos, t.find("pa55-Word")) << t;
    // Every line of the dialogue, in order, each direction marked.
    const char* expectedInOrder[] = {
        "S: +OK fake pop3 ready\n",
        "C: USER alice\n",
        "S: +OK\n",
        "C: PASS ********\n",
        "S: +OK\n",
        "C: QUIT\n",
        "S: +OK bye\n",
        "S: 220 fake smtp ready\n",
        "C: EHLO client.example.jp\n",
        "S: 250 ok\n",
        "C: MAIL FROM:<me@example.jp>\n",
        "C: RCPT TO:<you@example.jp>\n",
        "C: DATA\n",
        "S: 354 go ahead\n",
        "C: .\n",
        "S: 250 queued\n",
        "C: QUIT\n",
        "S: 221 bye\n",
    };
    size_t at = 0;
    for (const char* line : expectedInOrder) {
        size_t found = t.find(line, at);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << line << "\n" << t;
        at = found + 1;
    }
    // The message shows by its size, not its text.
    EXPECT_EQ(std::string::npos, t.find(".dot line")) << t;
    EXPECT_NE(std::string::npos, t.find("(message of ")) << t;
}

TEST_F(MailSendTest, TranscriptNeverShowsThePasswordWhenTheLoginFails) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> pop3;
    } cases[] = {
        {"refused", {{"PASS", "-ERR wrong password\r\n"}}},
        {"user refused", {{"USER", "-ERR who\r\n"}}},
        {"accepted", {}},
    };
    for (const auto& c : cases) {
        SetUpServers({}, c.pop3);
        // Set after SetUpServers, which writes its own password in every round.
        SetFieldText(sender.password, "s3cret-pw");
        std::ostringstream log;
        CMailSession s(&clock);
        s.SetTimeLimits(limits);
        s.SetTranscript(&log);
        // The result is not checked, as the cases differ in it: the accepted login goes on to
        // deliver and the other two do not.
        s.SendPlainMail(sender, request);
        server->Stop();
        // The password did reach the server where the login got that far.
        bool passSent = false;
        for (const auto& l : server->Pop3Lines()) passSent |= l == "PASS s3cret-pw\r\n";
        // PASS is sent only after USER was accepted, so the case that refuses USER is the one
        // where the server must not have seen the password.
        EXPECT_EQ(c.pop3.count("USER") == 0, passSent) << c.name;
        // The search is for the first part of the password only, so a transcript showing it cut
        // short would fail as well.
        EXPECT_EQ(std::string::npos, log.str().find("s3cret")) << c.name << "\n" << log.str();
    }
}

}  // namespace
