// The mail session's dialogue against scripted fake servers on loopback.
#include "wingtap/engine/mail_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "peers/fake_mail_server.h"
#include "support/fake_prompt.h"
#include "wingtap/engine/message_compose.h"

using peers::Read;
using peers::ResetNow;
using peers::Say;
using peers::ScriptedServer;
using peers::Silence;
using peers::Wait;
using platform::TcpClient;
using wingtap::CMailSession;

namespace {

// Short limits so that a silent peer ends a test quickly.
platform::TcpTimeLimits ShortLimits() {
    platform::TcpTimeLimits l;
    l.connectMs = 1000;
    l.receiveMs = 300;
    l.sendMs = 1000;
    return l;
}

class MailSessionTest : public ::testing::Test {
protected:
    MailSessionTest() { session.SetTimeLimits(ShortLimits()); }

    void ConnectTo(TcpClient& socket, const ScriptedServer& server) {
        socket.SetTimeLimits(ShortLimits());
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    }
    std::string Reply(TcpClient& socket, size_t size = 256) {
        std::vector<char> buf(size, 'x');
        size_t n = session.ReceiveReply(socket, buf.data(), size, '\n');
        EXPECT_EQ(std::strlen(buf.data()), n) << "reply not zero-terminated at its end";
        return std::string(buf.data(), n);
    }
    std::vector<std::string> ShownTexts() const {
        std::vector<std::string> t;
        for (const auto& s : prompt.shown) t.push_back(s.text);
        return t;
    }

    FakePrompt prompt;
    CMailSession session{prompt};
};

// ---------------------------------------------------------------------------
// Socket layer helpers

TEST(TcpClientTest, ErrnoMapsToWindowsSocketErrorAndName) {
    struct Case {
        int err;
        int wsa;
        const char* name;
    } cases[] = {
        {ECONNRESET, 10054, "WSAECONNRESET"},
        {ECONNABORTED, 10053, "WSAECONNABORTED"},
        {ENOTCONN, 10057, "WSAENOTCONN"},
        {EPIPE, 10058, "WSAESHUTDOWN"},
        {EINVAL, 10022, "WSAEINVAL"},
        {EAGAIN, 10035, "WSAEWOULDBLOCK"},
        {EINPROGRESS, 10036, "WSAEINPROGRESS"},
        {ENOTSOCK, 10038, "WSAENOTSOCK"},
        {EMSGSIZE, 10040, "WSAEMSGSIZE"},
        {EOPNOTSUPP, 10045, "WSAEOPNOTSUPP"},
        {ENETDOWN, 10050, "WSAENETDOWN"},
        {ETIMEDOUT, 10060, "WSAETIMEDOUT"},
        {ECONNREFUSED, 10061, "WSAECONNREFUSED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.wsa, platform::WsaErrorFromErrno(c.err)) << c.name;
        EXPECT_STREQ(c.name, platform::WsaErrorName(c.wsa));
    }
    EXPECT_STREQ("WSANOTINITIALISED", platform::WsaErrorName(10093));
    // An errno without a counterpart names no Windows error.
    EXPECT_STREQ("", platform::WsaErrorName(platform::WsaErrorFromErrno(ENOENT)));
}

TEST(TcpClientTest, ServerFieldSplitsIntoHostAndPort) {
    struct Case {
        const char* field;
        const char* host;
        int port;
        bool ok;
    } cases[] = {
        {"mail.example.jp", "mail.example.jp", 110, true},
        {"127.0.0.1:2525", "127.0.0.1", 2525, true},
        {"[::1]:25", "::1", 25, true},
        {"[::1]", "::1", 110, true},
        {"::1", "::1", 110, true},  // a bare IPv6 literal has no port
        {"host:65535", "host", 65535, true},
        {"host:", "host", 0, false},
        {"host:0", "host", 0, false},
        {"host:65536", "host", 0, false},
        {"host:25x", "host", 0, false},
        {":25", "", 0, false},
        {"", "", 0, false},
        {"[::1", "", 0, false},
    };
    for (const auto& c : cases) {
        platform::HostPort hp = platform::SplitHostPort(c.field, 110);
        EXPECT_EQ(c.ok, hp.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(c.host, hp.host) << c.field;
            EXPECT_EQ(c.port, hp.port) << c.field;
        }
    }
}

TEST(TcpClientTest, ConnectToClosedPortFailsWithConnectionRefused) {
    uint16_t port;
    {
        peers::Listener l;  // take a free port and give it back
        port = l.port();
    }
    TcpClient socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("127.0.0.1", port));
    EXPECT_EQ(platform::kWsaECONNREFUSED, socket.LastError());
}

// ---------------------------------------------------------------------------
// ReceiveReply

TEST_F(MailSessionTest, ReplyInTwoPiecesIsJoined) {
    ScriptedServer server({{Say("+OK hel"), Wait(150), Say("lo there\r\n"), Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ("+OK hello there\r\n", Reply(socket));
}

TEST_F(MailSessionTest, BytesAfterTheLineEndAreLeftForTheNextReply) {
    ScriptedServer server({{Say("+OK one\r\n"), Wait(150), Say("+OK two\r\n"), Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ("+OK one\r\n", Reply(socket));
    EXPECT_EQ("+OK two\r\n", Reply(socket));
}

TEST_F(MailSessionTest, PieceThatWouldFillTheBufferIsDroppedAndEndsTheReply) {
    // Buffer of 16: a reply must leave room for its terminating zero.
    struct Case {
        std::string second;
        std::string expected;
    } cases[] = {
        {"abcd\r\n", "0123456789"},        // 10 + 6 = 16: dropped
        {"abc\r\n", "0123456789abc\r\n"},  // 15: kept
    };
    for (const auto& c : cases) {
        ScriptedServer server(
            {{Say("0123456789"), Wait(150), Say(c.second), Wait(150), Say("+OK next\r\n"), Silence()}});
        TcpClient socket;
        ConnectTo(socket, server);
        EXPECT_EQ(c.expected, Reply(socket, 16)) << c.second;
        // Whatever came after the reply is still there for the next one.
        EXPECT_EQ("+OK next\r\n", Reply(socket)) << c.second;
    }
}

TEST_F(MailSessionTest, ReplyCutShortByTheServerClosingKeepsWhatCame) {
    ScriptedServer server({{Say("+OK"), Wait(100)}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ("+OK", Reply(socket));
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MailSessionTest, ConnectionResetShowsTheSocketErrorAndCountsAsEmpty) {
    ScriptedServer server({{Say("+OK par"), Wait(150), ResetNow()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ("", Reply(socket));
    EXPECT_EQ(std::vector<std::string>{"RxSocket: WSAECONNRESET"}, ShownTexts());
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(platform::PromptButtons::Ok, prompt.shown[0].buttons);
}

TEST_F(MailSessionTest, ReceiveOnASocketThatIsNotOpenShowsNotSock) {
    TcpClient socket;
    EXPECT_EQ("", Reply(socket));
    EXPECT_EQ(std::vector<std::string>{"RxSocket: WSAENOTSOCK"}, ShownTexts());
}

TEST_F(MailSessionTest, SilentServerEndsTheReceiveAtTheTimeLimitWithoutAMessage) {
    ScriptedServer server({{Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", Reply(socket));
    // The peer stays silent for several seconds; only the limit can end it sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError());
    EXPECT_TRUE(prompt.shown.empty());
}

// ---------------------------------------------------------------------------
// Connecting and logging in

TEST_F(MailSessionTest, Pop3GreetingIsJudgedOnItsFirstThreeBytes) {
    struct Case {
        std::vector<peers::Step> script;
        int expected;
    } cases[] = {
        {{Say("+OK ready\r\n"), Silence()}, 0},
        {{Say("+OK"), Wait(50)}, 0},             // closed right after, but three bytes came
        {{Say("+ok ready\r\n"), Silence()}, 4},  // compared case-sensitively
        {{Say("-ERR busy\r\n"), Silence()}, 4},
        {{Say("+O"), Wait(50)}, 3},
        {{Silence()}, 3},  // the time limit ends the wait
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        TcpClient socket;
        EXPECT_EQ(c.expected, session.ConnectPop3(socket, server.address())) << c.script[0].text;
        EXPECT_EQ(c.expected == 0, socket.IsOpen()) << "a failed greeting closes at once";
    }
}

TEST_F(MailSessionTest, SmtpGreetingIsJudgedByItsReplyCode) {
    struct Case {
        std::vector<peers::Step> script;
        int expected;
    } cases[] = {
        {{Say("220 smtp ready\r\n"), Silence()}, 0},
        {{Say("  220 leading blanks are skipped\r\n"), Silence()}, 0},
        {{Say("421 busy\r\n"), Silence()}, 4},
        {{Say("2200 a longer number\r\n"), Silence()}, 4},
        {{Say("22\r\n"), Silence()}, 4},  // four bytes, code 22
        {{Say("22"), Wait(50)}, 3},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        TcpClient socket;
        EXPECT_EQ(c.expected, session.ConnectSmtp(socket, server.address())) << c.script[0].text;
    }
}

TEST_F(MailSessionTest, ConnectFailuresGiveCodeTwo) {
    uint16_t port;
    {
        peers::Listener l;
        port = l.port();
    }
    TcpClient socket;
    EXPECT_EQ(2, session.ConnectPop3(socket, "127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(2, session.ConnectSmtp(socket, "127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(2, session.ConnectPop3(socket, "127.0.0.1:0"));  // not a port
    EXPECT_EQ(2, session.ConnectPop3(socket, "no-such-host.invalid"));
    EXPECT_FALSE(socket.IsOpen());
}

TEST_F(MailSessionTest, LoginWritesUserAndPassAndJudgesEachReply) {
    std::string longReply = "+OK " + std::string(122, 'x') + "\r\n";  // 128 bytes in one piece
    std::string fitting = "+OK " + std::string(121, 'x') + "\r\n";    // 127 bytes
    struct Case {
        const char* name;
        std::vector<peers::Step> script;
        int expected;
        size_t linesRead;
    } cases[] = {
        {"accepted", {Read(), Say("+OK\r\n"), Read(), Say("+OK logged in\r\n"), Silence()}, 0, 2},
        {"127-byte reply fits", {Read(), Say(fitting), Read(), Say("+OK\r\n"), Silence()}, 0, 2},
        {"128-byte reply to USER", {Read(), Say(longReply), Silence()}, 2, 1},
        {"USER refused", {Read(), Say("-ERR who\r\n"), Silence()}, 3, 1},
        {"USER lower case", {Read(), Say("+ok\r\n"), Silence()}, 3, 1},
        {"PASS refused", {Read(), Say("+OK\r\n"), Read(), Say("-ERR wrong password\r\n"), Silence()}, 6, 2},
        {"PASS no answer", {Read(), Say("+OK\r\n"), Read(), Silence()}, 5, 2},
        {"128-byte reply to PASS", {Read(), Say("+OK\r\n"), Read(), Say(longReply), Silence()}, 5, 2},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        TcpClient socket;
        ConnectTo(socket, server);
        EXPECT_EQ(c.expected, session.LoginPop3(socket, "alice", "s3cret")) << c.name;
        socket.Close();
        auto lines = server.Lines();
        ASSERT_EQ(1u, lines.size());
        std::vector<std::string> expectedLines = {"USER alice\r\n", "PASS s3cret\r\n"};
        expectedLines.resize(c.linesRead);
        EXPECT_EQ(expectedLines, lines[0]) << c.name;
    }
}

TEST_F(MailSessionTest, LoginValueWithLineBreakNeverReachesTheServer) {
    ScriptedServer server({{Read(), Say("+OK\r\n"), Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ(1, session.LoginPop3(socket, "alice\r\nDELE 1", "pw"));
    EXPECT_EQ(4, session.LoginPop3(socket, "alice", std::string("pw\0x", 4)));
    socket.Close();
    // USER alice went out on the second try; no line with the injected text did.
    EXPECT_EQ(std::vector<std::string>{"USER alice\r\n"}, server.Lines()[0]);
}

// ---------------------------------------------------------------------------
// SMTP commands and the envelope

TEST_F(MailSessionTest, SendCommandCodes) {
    struct Case {
        const char* reply;
        int expected;
    } cases[] = {
        {"250 ok\r\n", 0},
        {"251 forwarded\r\n", 3},  // only the exact expected code passes
        {"550 no\r\n", 3},
        {"25", 2},  // then the server closes
    };
    for (const auto& c : cases) {
        ScriptedServer server({{Read(), Say(c.reply), Wait(50)}});
        TcpClient socket;
        ConnectTo(socket, server);
        EXPECT_EQ(c.expected, session.SendCommand(socket, "NOOP\r\n", 250)) << c.reply;
        socket.Close();
        EXPECT_EQ(std::vector<std::string>{"NOOP\r\n"}, server.Lines()[0]);
    }
}

TEST_F(MailSessionTest, SendCommandRefusesALineBreakInsideTheLine) {
    ScriptedServer server({{Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ(1, session.SendCommand(socket, "RCPT TO:<a@x>\r\nRCPT TO:<b@y>\r\n", 250));
    EXPECT_EQ(1, session.SendCommand(socket, "RCPT TO:<a@x>\rX\r\n", 250));
    EXPECT_EQ(1, session.SendCommand(socket, std::string("RCPT TO:<a@x\0>\r\n", 16), 250));
    socket.Close();
    EXPECT_TRUE(server.Lines()[0].empty());
}

TEST_F(MailSessionTest, SendAllWritesTextLargerThanOneWrite) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\r\n";
    ASSERT_GT(text.size(), 3 * CMailSession::kLargestWrite);
    ScriptedServer server({{Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ(text.size(), session.SendAll(socket, text));
    socket.Close();
    std::string got;
    auto lines = server.Lines();
    for (const auto& l : lines[0]) got += l;
    EXPECT_EQ(text, got);
}

TEST_F(MailSessionTest, SendAllOnAClosedSocketWritesNothing) {
    TcpClient socket;
    EXPECT_EQ(0u, session.SendAll(socket, "hello\r\n"));
}

// Envelope dialogue: (script after the greeting, expected code, lines the
// server must have read).
TEST_F(MailSessionTest, EnvelopeStepsAndTheirCodes) {
    std::vector<std::string> all = {"HELO kestrel\r\n", "MAIL FROM:<me@example.jp>\r\n",
                                    "RCPT TO:<you@example.jp>\r\n", "DATA\r\n"};
    struct Case {
        const char* name;
        std::vector<peers::Step> script;
        int expected;
        size_t commands;
    } cases[] = {
        {"HELO refused", {Read(), Say("500 what\r\n")}, 3, 1},
        {"HELO no answer", {Read(), Silence()}, 2, 1},
        {"MAIL refused", {Read(), Say("250 hi\r\n"), Read(), Say("550 no relay\r\n")}, 13, 2},
        {"RCPT 251",
         {Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("251 will forward\r\n")},
         23,
         3},
        {"DATA refused",
         {Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("250 ok\r\n"), Read(),
          Say("554 no\r\n")},
         33,
         4},
        {"accepted",
         {Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("250 ok\r\n"), Read(),
          Say("354 go\r\n"), Read(), Read(), Read()},
         0,
         4},
    };
    for (const auto& c : cases) {
        std::vector<peers::Step> script = {Say("220 ready\r\n")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        script.push_back(Silence());
        ScriptedServer server({script});
        TcpClient socket;
        ASSERT_EQ(0, session.ConnectSmtp(socket, server.address())) << c.name;
        EXPECT_EQ(c.expected,
                  session.SendEnvelope(socket, "me@example.jp", "you@example.jp", "Hello", "Me", "You"))
            << c.name;
        socket.Close();
        std::vector<std::string> lines = server.Lines()[0];
        std::vector<std::string> expected(all.begin(), all.begin() + c.commands);
        if (c.expected == 0) {
            expected.push_back("From: Me <me@example.jp>\r\n");
            expected.push_back("To: You <you@example.jp>\r\n");
            expected.push_back("Subject: Hello\r\n");
        }
        EXPECT_EQ(expected, lines) << c.name;
    }
}

TEST_F(MailSessionTest, ContinuationGreetingIsReadAsTheGreetingAndItsSecondLineAsTheReplyToHelo) {
    ScriptedServer server({{Say("220-first line of the greeting\r\n"), Wait(150), Say("220 second line\r\n"),
                            Read(), Say("250 hi\r\n"), Read(), Say("221 bye\r\n")}});
    TcpClient socket;
    ASSERT_EQ(0, session.ConnectSmtp(socket, server.address()));
    EXPECT_EQ(3, session.SendEnvelope(socket, "me@example.jp", "you@example.jp", "t", "n", "m"));
    // QUIT then reads the answer still pending, the one meant for HELO.
    session.QuitSession(socket);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ((std::vector<std::string>{"HELO kestrel\r\n", "QUIT\r\n"}), server.Lines()[0]);
}

TEST_F(MailSessionTest, QuitClosesEvenWhenTheServerHasGone) {
    ScriptedServer server({{Wait(100), ResetNow()}});
    TcpClient socket;
    ConnectTo(socket, server);
    server.Lines();  // the server has reset the connection
    session.QuitSession(socket);
    EXPECT_FALSE(socket.IsOpen());
}

}  // namespace
