// The mail session's dialogue against scripted fake servers on loopback.
#include "wingtap/engine/mail_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "peers/fake_mail_server.h"
#include "wingtap/engine/message_compose.h"

using peers::CloseNow;
using peers::Read;
using peers::ResetNow;
using peers::Say;
using peers::ScriptedServer;
using peers::Silence;
using peers::Trickle;
using peers::Wait;
using platform::TcpClient;
using wingtap::CMailSession;
using wingtap::CommandResult;
using wingtap::ConnectResult;
using wingtap::EnvelopeResult;
using wingtap::LoginResult;

namespace {

// Short limits so that a silent peer ends a test quickly.
platform::TcpTimeLimits ShortLimits() {
    platform::TcpTimeLimits l;
    l.connectMs = 1000;
    // Tests with a silent peer wait this time out in full, so it sets how long they take.
    l.receiveMs = 300;
    l.sendMs = 1000;
    return l;
}

class MailSessionTest : public ::testing::Test {
protected:
    MailSessionTest() {
        session.SetTimeLimits(limits);
        session.SetHelloName("client.example.jp");
    }

    // For scripts that pause inside one reply: the limit bounds the whole
    // reply, so it must leave room for the pauses on a loaded machine.
    void AllowPausesInsideAReply() {
        // Call this before ConnectTo, which hands the limits to the socket as they are at that
        // moment. The pauses in the scripts are 100 to 200 ms, so two seconds leave a wide margin.
        limits.receiveMs = 2000;
        session.SetTimeLimits(limits);
    }
    // Opens the connection without reading a greeting, so the script can begin with whatever the
    // test is about. A failed ASSERT leaves only this helper and the calling test goes on, so look
    // at the first message when several appear.
    void ConnectTo(TcpClient& socket, const ScriptedServer& server) {
        socket.SetTimeLimits(limits);
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    }
    std::string Reply(TcpClient& socket, size_t size = 256) {
        // The buffer starts full of 'x', so a zero found in it was written by the session. A
        // terminator that is missing or in the wrong place makes strlen differ from the returned
        // length.
        std::vector<char> buf(size, 'x');
        size_t n = session.ReceiveReply(socket, buf.data(), size, '\n');
        EXPECT_EQ(std::strlen(buf.data()), n) << "reply not zero-terminated at its end";
        return std::string(buf.data(), n);
    }
    std::vector<std::string> FailureTexts() const {
        std::vector<std::string> t;
        for (const auto& f : session.Failures()) t.push_back(f.text);
        return t;
    }

    platform::TcpTimeLimits limits = ShortLimits();
    CMailSession session;
};

// ---------------------------------------------------------------------------
// ReceiveReply

TEST_F(MailSessionTest, ReplyInTwoPiecesIsJoined) {
    AllowPausesInsideAReply();
    // The first piece has no line end, so the receive has to go on after it and append the second
    // piece behind its seven bytes.
    ScriptedServer server({{Say("+OK hel"), Wait(150), Say("lo there\r\n"), Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ("+OK hello there\r\n", Reply(socket));
}

TEST_F(MailSessionTest, BytesAfterTheLineEndAreLeftForTheNextReply) {
    // The second line is sent 150 ms after the first, so the first reply has to be returned at its
    // line end, and the second has to come from a receive of its own.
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
    AllowPausesInsideAReply();
    for (const auto& c : cases) {
        // With 10 bytes stored, a piece of 6 would fill all 16 and leave no place for the zero, so
        // the reply ends with the first 10 bytes and has no line end. A piece of 5 makes 15, and
        // the zero takes the last place.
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
    ScriptedServer server({{Say("+OK"), CloseNow()}});
    TcpClient socket;
    ConnectTo(socket, server);
    // An orderly close ends the reply like a line end would, so three bytes without a line feed
    // are returned as they are, and no failure is recorded.
    EXPECT_EQ("+OK", Reply(socket));
    EXPECT_TRUE(session.Failures().empty());
}

TEST_F(MailSessionTest, ConnectionResetIsReturnedAsAFailureAndCountsAsEmpty) {
    AllowPausesInsideAReply();
    ScriptedServer server({{Say("+OK par"), Wait(150), ResetNow()}});
    TcpClient socket;
    ConnectTo(socket, server);
    // Seven bytes had arrived before the reset, but a socket error discards them, so callers see
    // an empty reply and cannot act on half a line.
    EXPECT_EQ("", Reply(socket));
    EXPECT_EQ(std::vector<std::string>{"RxSocket: WSAECONNRESET"}, FailureTexts());
    ASSERT_EQ(1u, session.Failures().size());
    EXPECT_EQ(platform::kWsaECONNRESET, session.Failures()[0].socketError);
}

TEST_F(MailSessionTest, ReceiveOnASocketThatIsNotOpenReturnsNotSock) {
    // The socket has not been created, so the receive fails at once and does not wait for the time
    // limit.
    TcpClient socket;
    EXPECT_EQ("", Reply(socket));
    // ReceiveReply adds to the list and does not clear it. Clearing happens at the start of a
    // whole send, so direct calls like these two collect their failures.
    EXPECT_EQ("", Reply(socket));
    // Each failed receive is one failure, in order.
    EXPECT_EQ((std::vector<std::string>{"RxSocket: WSAENOTSOCK", "RxSocket: WSAENOTSOCK"}), FailureTexts());
}

TEST_F(MailSessionTest, SilentServerEndsTheReceiveAtTheTimeLimitWithoutAMessage) {
    ScriptedServer server({{Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", Reply(socket));
    // The peer stays silent for several seconds; only the limit can end it sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The time-out can be read from the socket only. The session's failure list stays empty, so a
    // caller that must tell silence from an orderly close has to ask the socket.
    EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError());
    EXPECT_TRUE(session.Failures().empty());
}

// ---------------------------------------------------------------------------
// Connecting and logging in

TEST_F(MailSessionTest, Pop3GreetingIsJudgedOnItsFirstThreeBytes) {
    // The length is judged before the content: "+O" is too short to compare, while "+ok" is long
    // enough and wrong. How the reply ended matters too, since the same "+OK" passes when the
    // server closes and fails when the time limit ends the wait.
    struct Case {
        std::vector<peers::Step> script;
        ConnectResult expected;
    } cases[] = {
        {{Say("+OK ready\r\n"), Silence()}, ConnectResult::Ok},
        {{Say("+OK"), CloseNow()}, ConnectResult::Ok},  // closed right after, but three bytes came
        {{Say("+ok ready\r\n"), Silence()}, ConnectResult::BadGreeting},  // compared case-sensitively
        {{Say("-ERR busy\r\n"), Silence()}, ConnectResult::BadGreeting},
        {{Say("+O"), CloseNow()}, ConnectResult::ShortGreeting},
        {{Silence()}, ConnectResult::ShortGreeting},  // the time limit ends the wait
        // Not complete by the time limit: not judged on what came.
        {{Say("+OK"), Silence()}, ConnectResult::ShortGreeting},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        TcpClient socket;
        EXPECT_EQ(c.expected, session.ConnectPop3(socket, server.address())) << c.script[0].text;
        EXPECT_EQ(c.expected == ConnectResult::Ok, socket.IsOpen()) << "a failed greeting closes at once";
    }
}

TEST_F(MailSessionTest, SmtpGreetingIsJudgedByItsReplyCode) {
    // The code is read as a whole number after any blanks, so 2200 is not taken for 220. A reply
    // under three bytes is short, but "22" with its line end has four bytes and is therefore
    // judged, as the wrong code 22.
    struct Case {
        std::vector<peers::Step> script;
        ConnectResult expected;
    } cases[] = {
        {{Say("220 smtp ready\r\n"), Silence()}, ConnectResult::Ok},
        {{Say("  220 leading blanks are skipped\r\n"), Silence()}, ConnectResult::Ok},
        {{Say("220\r\n"), Silence()}, ConnectResult::Ok},  // a bare code ends the reply
        {{Say("421 busy\r\n"), Silence()}, ConnectResult::BadGreeting},
        {{Say("2200 a longer number\r\n"), Silence()}, ConnectResult::BadGreeting},
        {{Say("22\r\n"), Silence()}, ConnectResult::BadGreeting},  // four bytes, code 22
        {{Say("22"), CloseNow()}, ConnectResult::ShortGreeting},
        // A continuation line alone is no greeting until its final line comes.
        {{Say("220-wait for it\r\n"), Silence()}, ConnectResult::ShortGreeting},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        TcpClient socket;
        EXPECT_EQ(c.expected, session.ConnectSmtp(socket, server.address())) << c.script[0].text;
    }
}

TEST_F(MailSessionTest, ConnectFailuresGiveNotConnected) {
    // The listener is given a port and frees it at the end of the block. Nothing listens on that
    // port afterwards, so connecting to it is refused.
    uint16_t port;
    {
        peers::Listener l;
        port = l.port();
    }
    TcpClient socket;
    EXPECT_EQ(ConnectResult::NotConnected, session.ConnectPop3(socket, "127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(ConnectResult::NotConnected, session.ConnectSmtp(socket, "127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(ConnectResult::NotConnected, session.ConnectPop3(socket, "127.0.0.1:0"));  // not a port
    // The .invalid domain is reserved and has no hosts, so this fails in the name lookup. The same
    // socket object serves all four attempts, which shows that a failed one leaves it usable for
    // the next.
    EXPECT_EQ(ConnectResult::NotConnected, session.ConnectPop3(socket, "no-such-host.invalid"));
    EXPECT_FALSE(socket.IsOpen());
}

TEST_F(MailSessionTest, LoginWritesUserAndPassAndJudgesEachReply) {
    // 4 + 122 + 2 bytes make 128, which with the terminating zero no longer fits the login's reply
    // buffer, while 127 does. As the long reply comes in one piece, dropping that piece leaves
    // nothing, and the login reports a short reply, not a refusal.
    std::string longReply = "+OK " + std::string(122, 'x') + "\r\n";  // 128 bytes in one piece
    std::string fitting = "+OK " + std::string(121, 'x') + "\r\n";    // 127 bytes
    struct Case {
        const char* name;
        std::vector<peers::Step> script;
        LoginResult expected;
        // The number of command lines the server must have seen. It is 1 wherever USER fails,
        // because the password is not sent after that.
        size_t linesRead;
    } cases[] = {
        {"accepted",
         {Read(), Say("+OK\r\n"), Read(), Say("+OK logged in\r\n"), Silence()},
         LoginResult::Ok,
         2},
        {"127-byte reply fits",
         {Read(), Say(fitting), Read(), Say("+OK\r\n"), Silence()},
         LoginResult::Ok,
         2},
        {"128-byte reply to USER", {Read(), Say(longReply), Silence()}, LoginResult::UserShortReply, 1},
        {"USER refused", {Read(), Say("-ERR who\r\n"), Silence()}, LoginResult::UserRefused, 1},
        {"USER lower case", {Read(), Say("+ok\r\n"), Silence()}, LoginResult::UserRefused, 1},
        {"PASS refused",
         {Read(), Say("+OK\r\n"), Read(), Say("-ERR wrong password\r\n"), Silence()},
         LoginResult::PassRefused,
         2},
        {"PASS no answer", {Read(), Say("+OK\r\n"), Read(), Silence()}, LoginResult::PassShortReply, 2},
        {"128-byte reply to PASS",
         {Read(), Say("+OK\r\n"), Read(), Say(longReply), Silence()},
         LoginResult::PassShortReply,
         2},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        TcpClient socket;
        ConnectTo(socket, server);
        EXPECT_EQ(c.expected, session.LoginPop3(socket, "alice", "s3cret")) << c.name;
        // The client closes before the lines are collected, so nothing can be added to them during
        // the comparison.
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
    // The value is checked before anything is written, so the server is still waiting for its
    // first line and the same connection can serve the next attempt.
    EXPECT_EQ(LoginResult::UserNotWritten, session.LoginPop3(socket, "alice\r\nDELE 1", "pw"));
    // The length of 4 keeps the zero and the 'x' behind it in the string; without it the value
    // would be a plain "pw". A zero is refused like a line break, but only when PASS is due, after
    // USER was sent and accepted.
    EXPECT_EQ(LoginResult::PassNotWritten, session.LoginPop3(socket, "alice", std::string("pw\0x", 4)));
    socket.Close();
    // USER alice went out on the second try; no line with the injected text did.
    EXPECT_EQ(std::vector<std::string>{"USER alice\r\n"}, server.Lines()[0]);
}

// ---------------------------------------------------------------------------
// SMTP commands and the envelope

TEST_F(MailSessionTest, SendCommandCodes) {
    struct Case {
        const char* reply;
        CommandResult expected;
    } cases[] = {
        {"250 ok\r\n", CommandResult::Ok},
        {"251 forwarded\r\n", CommandResult::WrongCode},  // only the exact expected code passes
        {"550 no\r\n", CommandResult::WrongCode},
        {"25", CommandResult::ShortReply},  // then the server closes
    };
    for (const auto& c : cases) {
        // The close ends the reply "25", which has no line end, so the client judges its two bytes
        // at once and does not wait for the limit.
        ScriptedServer server({{Read(), Say(c.reply), CloseNow()}});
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
    // A command may have one line break, at its very end. This text ends properly, but the break
    // in its middle would make it two commands for the server.
    EXPECT_EQ(CommandResult::NotWritten,
              session.SendCommand(socket, "RCPT TO:<a@x>\r\nRCPT TO:<b@y>\r\n", 250));
    EXPECT_EQ(CommandResult::NotWritten, session.SendCommand(socket, "RCPT TO:<a@x>\rX\r\n", 250));
    // The length of 16 counts the zero as well: 12 characters before it, then the zero, ">" and
    // the final line break. Without the length the string would end at "a@x" and the zero would
    // not be tested.
    EXPECT_EQ(CommandResult::NotWritten,
              session.SendCommand(socket, std::string("RCPT TO:<a@x\0>\r\n", 16), 250));
    socket.Close();
    // A refused command sends nothing at all, not even the part before the break.
    EXPECT_TRUE(server.Lines()[0].empty());
}

TEST_F(MailSessionTest, SendAllWritesTextLargerThanOneWrite) {
    std::string text;
    // The lines have 8, 9 or 10 bytes depending on the digits of their number, 4890 bytes in all.
    // The different numbers make a lost, repeated or swapped piece visible.
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\r\n";
    // Guards the test itself: if kLargestWrite were raised far enough for the text to go out in a
    // few writes, the joining of pieces would no longer be tested.
    ASSERT_GT(text.size(), 3 * CMailSession::kLargestWrite);
    ScriptedServer server({{Silence()}});
    TcpClient socket;
    ConnectTo(socket, server);
    EXPECT_EQ(text.size(), session.SendAll(socket, text));
    socket.Close();
    std::string got;
    auto lines = server.Lines();
    // The server records line by line, so the lines are joined again to compare the stream byte
    // for byte.
    for (const auto& l : lines[0]) got += l;
    EXPECT_EQ(text, got);
}

TEST_F(MailSessionTest, SendAllOnAClosedSocketWritesNothing) {
    TcpClient socket;
    // The return value is the number of bytes written, so callers notice a failure by comparing it
    // with the length of the text.
    EXPECT_EQ(0u, session.SendAll(socket, "hello\r\n"));
}

// Envelope dialogue: (script after the greeting, expected code, lines the
// server must have read).
TEST_F(MailSessionTest, EnvelopeStepsAndTheirCodes) {
    std::vector<std::string> all = {"HELO client.example.jp\r\n", "MAIL FROM:<me@example.jp>\r\n",
                                    "RCPT TO:<you@example.jp>\r\n", "DATA\r\n"};
    struct Case {
        const char* name;
        std::vector<peers::Step> script;
        EnvelopeResult expected;
        size_t commands;
    } cases[] = {
        {"HELO refused", {Read(), Say("500 what\r\n")}, EnvelopeResult::HeloRefused, 1},
        {"HELO no answer", {Read(), Silence()}, EnvelopeResult::HeloShortReply, 1},
        {"MAIL refused",
         {Read(), Say("250 hi\r\n"), Read(), Say("550 no relay\r\n")},
         EnvelopeResult::MailFromRefused,
         2},
        {"MAIL no answer",
         {Read(), Say("250 hi\r\n"), Read(), Silence()},
         EnvelopeResult::MailFromShortReply,
         2},
        {"RCPT 251",
         {Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("251 will forward\r\n")},
         EnvelopeResult::RcptToRefused,
         3},
        {"DATA refused",
         {Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("250 ok\r\n"), Read(),
          Say("554 no\r\n")},
         EnvelopeResult::DataRefused,
         4},
        {"accepted",
         {Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"), Read(), Say("250 ok\r\n"), Read(),
          Say("354 go\r\n"), Read(), Read(), Read()},
         EnvelopeResult::Ok,
         4},
    };
    for (const auto& c : cases) {
        std::vector<peers::Step> script = {Say("220 ready\r\n")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        script.push_back(Silence());
        ScriptedServer server({script});
        TcpClient socket;
        ASSERT_EQ(ConnectResult::Ok, session.ConnectSmtp(socket, server.address())) << c.name;
        EXPECT_EQ(c.expected,
                  session.SendEnvelope(socket, "me@example.jp", "you@example.jp", "Hello", "Me", "You"))
            << c.name;
        socket.Close();
        std::vector<std::string> lines = server.Lines()[0];
        std::vector<std::string> expected(all.begin(), all.begin() + c.commands);
        if (c.expected == EnvelopeResult::Ok) {
            expected.push_back("From: Me <me@example.jp>\r\n");
            expected.push_back("To: You <you@example.jp>\r\n");
            expected.push_back("Subject: Hello\r\n");
        }
        EXPECT_EQ(expected, lines) << c.name;
    }
}

TEST_F(MailSessionTest, MultiLineRepliesSplitOverPacketsAreReadWhole) {
    // The greeting and the reply to HELO each come in two packets, the first
    // ending in a continuation line; the second reply to HELO is then
    // refused, so a misread shows as the wrong step failing.
    AllowPausesInsideAReply();
    ScriptedServer server({{Say("220-first line of the greeting\r\n"), Wait(200), Say("220 second line\r\n"),
                            Read(), Say("250-kestrel hello\r\n"), Wait(200), Say("250 HELP\r\n"), Read(),
                            Say("550 no relay\r\n"), Read(), Say("221 bye\r\n")}});
    TcpClient socket;
    ASSERT_EQ(ConnectResult::Ok, session.ConnectSmtp(socket, server.address()));
    EXPECT_EQ(EnvelopeResult::MailFromRefused,
              session.SendEnvelope(socket, "me@example.jp", "you@example.jp", "t", "n", "m"));
    session.QuitSession(socket);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(
        (std::vector<std::string>{"HELO client.example.jp\r\n", "MAIL FROM:<me@example.jp>\r\n", "QUIT\r\n"}),
        server.Lines()[0]);
}

TEST_F(MailSessionTest, ReplyEndsAtItsFinalLine) {
    // A line continues the reply only with three digits and a hyphen, so "25-x" is complete at
    // once. A line is judged when its end has come: the "25" at the end of a packet waits for "0
    // two" before it counts as the final line.
    struct Case {
        const char* name;
        std::vector<peers::Step> script;
        std::string reply;
    } cases[] = {
        {"continuation, then a final line in a later packet",
         {Say("250-one\r\n250-two\r\n"), Wait(150), Say("250 three\r\n")},
         "250-one\r\n250-two\r\n250 three\r\n"},
        {"all lines in one packet", {Say("250-one\r\n250 two\r\n")}, "250-one\r\n250 two\r\n"},
        {"bare code as the final line",
         {Say("250-one\r\n"), Wait(150), Say("250\r\n")},
         "250-one\r\n250\r\n"},
        {"final line cut across packets",
         {Say("250-one\r\n25"), Wait(150), Say("0 two\r\n")},
         "250-one\r\n250 two\r\n"},
        // POP3 replies have no continuation lines: each line is a reply.
        {"POP3 line", {Say("+OK one\r\n"), Wait(150), Say("+OK two\r\n")}, "+OK one\r\n"},
        {"hyphen after a shorter number", {Say("25-x\r\n"), Wait(150), Say("+OK two\r\n")}, "25-x\r\n"},
    };
    AllowPausesInsideAReply();
    for (const auto& c : cases) {
        std::vector<peers::Step> script = c.script;
        script.push_back(Silence());
        ScriptedServer server({script});
        TcpClient socket;
        ConnectTo(socket, server);
        // With 1024 bytes no case comes near the size of the buffer, so only the rule for the
        // final line decides where a reply ends.
        EXPECT_EQ(c.reply, Reply(socket, 1024)) << c.name;
    }
}

TEST_F(MailSessionTest, MultiLineReplyTooLongForItsBufferIsReadToItsEnd) {
    // The greeting fills more than its 256 bytes; what does not fit is read
    // and dropped, so the reply to HELO is the server's reply to HELO.
    AllowPausesInsideAReply();
    // Each line has 106 bytes: two make 212 and fit, while the third would bring the total to 318.
    std::string line = "220-" + std::string(100, 'g') + "\r\n";
    ScriptedServer server({{Say(line), Wait(100), Say(line), Wait(100), Say(line), Wait(100),
                            Say("220 ready\r\n"), Read(), Say("250 hi\r\n"), Read(), Say("250 ok\r\n"),
                            Read(), Say("250 ok\r\n"), Read(), Say("354 go\r\n"), Silence()}});
    TcpClient socket;
    // The greeting is judged on the part that was kept, which begins with 220, so the dropped
    // lines do not make it fail.
    ASSERT_EQ(ConnectResult::Ok, session.ConnectSmtp(socket, server.address()));
    EXPECT_EQ(EnvelopeResult::Ok,
              session.SendEnvelope(socket, "me@example.jp", "you@example.jp", "t", "n", "m"));
}

TEST_F(MailSessionTest, ReplyTrickledInByteByByteEndsAtTheReceiveLimit) {
    // Each byte comes well inside the 300 ms limit; the whole greeting would
    // take 8 s. The limit is for the whole reply, so the greeting fails.
    std::string greeting = "+OK " + std::string(200, 'x') + "\r\n";
    // At 40 ms a byte, about seven bytes have come when the 300 ms are over. That is more than the
    // three needed for "+OK", but an unfinished reply is not judged. A limit that started again
    // with each byte would let the greeting through.
    ScriptedServer server({{Trickle(greeting, 40)}});
    TcpClient socket;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectResult::ShortGreeting, session.ConnectPop3(socket, server.address()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(socket.IsOpen());
}

TEST_F(MailSessionTest, QuitClosesEvenWhenTheServerHasGone) {
    // The pause lets ConnectTo finish before the reset comes.
    ScriptedServer server({{Wait(100), ResetNow()}});
    TcpClient socket;
    ConnectTo(socket, server);
    server.Lines();  // the server has reset the connection
    // Neither the QUIT nor its reply can get through now. The socket must be closed all the same,
    // so callers need not check the connection before they quit.
    session.QuitSession(socket);
    EXPECT_FALSE(socket.IsOpen());
}

}  // namespace
