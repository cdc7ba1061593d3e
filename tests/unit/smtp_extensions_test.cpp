// What the client says about itself and its mail on the SMTP connection: the
// EHLO name, the fall-back to HELO, the size of the mail (RFC 1870), and a
// server that cannot be reached.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "peers/fake_mail_server.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/hello_name.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/smtp_auth.h"
#include "wingtap/store/sender_settings.h"

using common::SetFieldText;
using namespace wingtap;
using testsupport::Sjis;

namespace {

using peers::Verbs;

// Drives a mail session against a responder whose SMTP replies each test scripts, then compares
// the commands the responder recorded. Serve starts the responder, points the sender settings at
// it and fills in a fresh request; the test sends, and Commands stops the responder and returns
// what the first connection said. A test may go through this cycle several times, with a new Serve
// before each send. The plain tests beside it check host names, address literals and the parsing
// of EHLO replies without a session.
class SmtpExtensionsTest : public ::testing::Test {
protected:
    // The map gives the reply to a verb; with an empty map the mail goes through. Set body before
    // the call, because the text file is written here.
    void Serve(std::map<std::string, std::string> smtp) {
        server = std::make_unique<peers::MailResponder>(std::move(smtp));
        sender = testsupport::SenderOf(*server);
        // Serve may run several times in one test, so nothing of the previous request may stay in
        // the fields.
        std::memset(&request, 0, sizeof request);
        SetFieldText(request.recipientName, "You");
        SetFieldText(request.recipientAddress, "you@example.jp");
        SetFieldText(request.title, "Size");
        // The file is two bytes longer than body, for the line end: 100 gives 102.
        dir.Write("body.txt", std::string(body, 'x') + "\r\n");
        SetFieldText(request.textFile, dir / "body.txt");
        session.SetTimeLimits({1000, 1000, 1000});
        // A fixed name keeps the expected EHLO line independent of the machine that runs the test.
        session.SetHelloName("client.example.jp");
    }
    // The server is stopped before its record is read, so another send needs a new Serve. Without
    // a recorded mail the result is empty, and callers check the size or use at().
    std::vector<std::string> Commands() {
        server->Stop();
        auto mails = server->Mails();
        return mails.empty() ? std::vector<std::string>{} : mails[0].commands;
    }

    TempDir dir;
    size_t body = 100;
    std::unique_ptr<peers::MailResponder> server;
    SenderSettings sender{};
    SendRequest request{};
    // Declared before session, which is given its address: members are destroyed in reverse order,
    // so the clock outlives its user.
    common::FixedClock clock{common::MakeLocalTime(2024, 3, 9, 7, 5, 0)};
    CMailSession session{&clock};
};

}  // namespace

// A usable name has several non-empty labels without a hyphen at either end, is no IP address, has
// no dot at its end and does not finish in a local-only domain.
TEST(HelloName, UsableFullyQualifiedNames) {
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {
        {"mail.example.jp", true},
        {"pc-01.home.example.com", true},
        {"vm", false},
        {"localhost", false},
        {"localhost.localdomain", false},
        {"pc.localdomain", false},
        {"printer.local", false},
        {"192.168.0.1", false},
        {"-bad.example.jp", false},
        {"bad-.example.jp", false},
        {"a..example.jp", false},
        {"under_score.example.jp", false},
        {"trailing.example.jp.", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.usable, IsUsableFqdn(c.name)) << c.name;
    const std::string fqdn = LocalFqdn();
    // The machine may have no full name at all; if it reports one, it has to pass the same test as
    // the names above.
    EXPECT_TRUE(fqdn.empty() || IsUsableFqdn(fqdn)) << fqdn;
}

TEST(HelloName, WithoutAFullNameTheConnectionsAddressLiteralIsGiven) {
    peers::Listener listener;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(listener.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connection completes in the listener's queue without an accept, which is enough for the
    // socket to have a local address.
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ("[127.0.0.1]", LocalAddressLiteral(fd));
    const std::string fqdn = LocalFqdn();
    // The result depends on the machine: its full name when it has one, otherwise the address
    // literal.
    EXPECT_EQ(fqdn.empty() ? "[127.0.0.1]" : fqdn, HelloNameFor(fd));
    ::close(fd);
    // An invalid descriptor gives an empty literal.
    EXPECT_EQ("", LocalAddressLiteral(-1));
}

TEST_F(SmtpExtensionsTest, EhloComesFirstAndHeloOnlyWhereEhloIsNotKnown) {
    Serve({});
    EXPECT_EQ(wingtap::MailSendResult::SentWith(5), session.SendPlainMail(sender, request));
    EXPECT_EQ("EHLO client.example.jp\r\n", Commands().at(0));

    Serve({{"EHLO", "502 5.5.1 unknown command\r\n"}});
    EXPECT_EQ(wingtap::MailSendResult::SentWith(5), session.SendPlainMail(sender, request));
    const std::vector<std::string> commands = Commands();
    // Stops the test before the two index accesses below could run past the end.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ("EHLO client.example.jp\r\n", commands[0]);
    EXPECT_EQ("HELO client.example.jp\r\n", commands[1]);
    // The refused EHLO was made good by HELO, so it must not remain recorded as a failure.
    EXPECT_FALSE(session.Failure().Failed());

    // A 4xx to EHLO is the server's trouble, not an old server: no HELO.
    Serve({{"EHLO", "421 4.7.0 closing\r\n"}});
    EXPECT_EQ(wingtap::MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
    // QUIT directly after EHLO shows that neither HELO nor any part of the mail was sent.
    EXPECT_EQ((std::vector<std::string>{"EHLO", "QUIT"}), Verbs(Commands()));
    EXPECT_EQ(FailureKind::Temporary, session.Failure().kind);
}

TEST_F(SmtpExtensionsTest, TheSizeGoesWithMailFromAndAMailOverTheLimitIsNotOffered) {
    struct Case {
        const char* name;
        const char* ehlo;
        size_t body;
        bool sent;
    } cases[] = {
        {"no SIZE", "250 fake\r\n", 5000, true},
        {"SIZE without a limit", "250-fake\r\n250 SIZE\r\n", 5000, true},
        {"under the limit", "250-fake\r\n250 SIZE 4000\r\n", 1000, true},
        {"over the limit", "250-fake\r\n250-SIZE 4000\r\n250 8BITMIME\r\n", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before Serve, which writes the text file in this size.
        body = c.body;
        Serve({{"EHLO", c.ehlo}});
        const wingtap::MailSendResult result = session.SendPlainMail(sender, request);
        const std::vector<std::string> commands = Commands();
        if (!c.sent) {
            // The announced limit is 4000 and the text alone is over 5000 bytes, so the client
            // refuses by itself, before MAIL FROM.
            EXPECT_EQ(wingtap::MailSendResult::Failed(EnvelopeResult::MailFromOverSize), result);
            // Nothing of the mail was offered; the connection is quit.
            EXPECT_EQ((std::vector<std::string>{"EHLO", "QUIT"}), Verbs(commands));
            // Final, unlike the 4xx case: sending the same mail again would meet the same limit.
            EXPECT_EQ(FailureKind::Final, session.Failure().kind);
            EXPECT_NE(std::string::npos, session.Failure().reason.find("上限 4000 バイト"))
                << session.Failure().reason;
            EXPECT_EQ(0, server->mailsAccepted());
            continue;
        }
        EXPECT_EQ(wingtap::MailSendResult::SentWith(5), result);
        ASSERT_GE(commands.size(), 2u);
        // commands[0] is the EHLO line, so MAIL FROM is second.
        const std::string& mailFrom = commands[1];
        // The parameter may be sent only to a server that listed SIZE. A bare SIZE without a
        // number counts as well and gets the declared size.
        if (std::string(c.ehlo).find("SIZE") == std::string::npos) {
            EXPECT_EQ("MAIL FROM:<me@example.jp>\r\n", mailFrom);
        } else {
            // The size declared is the size of what goes after DATA.
            auto mails = server->Mails();
            ASSERT_EQ(1u, mails.size());
            const size_t sent = mails[0].data.size() + 5;  // and its end, "\r\n.\r\n"
            EXPECT_EQ("MAIL FROM:<me@example.jp> SIZE=" + std::to_string(sent) + "\r\n", mailFrom);
        }
    }
}

TEST_F(SmtpExtensionsTest, AServerThatCannotBeReachedIsATemporaryFailure) {
    Serve({});
    uint16_t closedPort;
    {
        peers::Listener gone;  // a port that was just free, and is again
        // The number is copied out because the listener, and with it the port, is gone at the end
        // of this block; connecting there is then refused.
        closedPort = gone.port();
    }
    // The session contacts the POP3 server before it sends, so a wrong address there is enough to
    // stop the mail. The field takes the port after a colon.
    SetFieldText(sender.pop3Server, "127.0.0.1:" + std::to_string(closedPort));
    EXPECT_EQ(wingtap::MailSendResult::NotSentAtAll(), session.SendPlainMail(sender, request));
    EXPECT_EQ(FailureKind::Temporary, session.Failure().kind);
    // The failure is also marked as one of the sender settings, which is where the wrong address
    // stands.
    EXPECT_TRUE(session.Failure().senderSettings);
    EXPECT_NE(std::string::npos,
              session.Failure().reason.find("POP3 サーバー 127.0.0.1:" + std::to_string(closedPort) +
                                            " に接続できません"))
        << session.Failure().reason;
}

TEST(SmtpCapabilitiesSize, ReadFromTheEhloReply) {
    EXPECT_FALSE(ParseEhloReply("250-x\r\n250 8BITMIME\r\n").size);
    // The keyword is recognised in lower case too.
    const SmtpCapabilities limited = ParseEhloReply("250-x\r\n250-size 2000000\r\n250 HELP\r\n");
    EXPECT_TRUE(limited.size);
    EXPECT_EQ(2000000u, limited.sizeLimit);
    const SmtpCapabilities open = ParseEhloReply("250-x\r\n250 SIZE\r\n");
    EXPECT_TRUE(open.size);
    // A limit of 0 stands for no limit given; size tells whether the server knows the extension at
    // all.
    EXPECT_EQ(0u, open.sizeLimit);
    // A value that is no number also reads as 0, so it does not hold any mail back.
    EXPECT_EQ(0u, ParseEhloReply("250-x\r\n250 SIZE lots\r\n").sizeLimit);
}
