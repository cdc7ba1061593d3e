// One notice attempt over real loopback connections.
#include "platform/notice_socket.h"

#include <gtest/gtest.h>

#include "platform/tcp_client.h"
#include "support/loopback_receiver.h"

namespace {

using platform::SendNoticeMessage;
using testsupport::LoopbackReceiver;
using testsupport::LoopbackSocket;

constexpr int kLimitMs = 10000;  // generous: nothing here should come near it

TEST(NoticeSocket, ReceiverGetsTheExactBytesAndTheClose) {
    LoopbackReceiver receiver;
    const std::string bytes =
        std::string("#tOOLNUM=01$tOOLNUM \x82\xa0\r\n", 25) + std::string(1, '\0') + "end";
    EXPECT_EQ(SendNoticeMessage("127.0.0.1", receiver.port(), bytes, kLimitMs), 0);
    EXPECT_EQ(receiver.WaitForMessages(1), std::vector<std::string>{bytes});
}

TEST(NoticeSocket, HostNameIsLookedUp) {
    LoopbackReceiver receiver;
    EXPECT_EQ(SendNoticeMessage("localhost", receiver.port(), "via name", kLimitMs), 0);
    const auto messages = receiver.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "via name");
}

// Far more than the socket buffers hold: the message goes out in many partial
// sends while the receiver reads slowly, and arrives whole.
TEST(NoticeSocket, PartialSendsAreContinued) {
    LoopbackReceiver receiver({.readDelayMs = 300});
    std::string bytes(16 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_EQ(SendNoticeMessage("127.0.0.1", receiver.port(), bytes, kLimitMs), 0);
    const auto messages = receiver.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0] == bytes) << "received " << messages[0].size() << " of " << bytes.size();
}

// A listen queue that is full makes the kernel drop the connection request, so
// the connection is made only when the client repeats it about a second later:
// the attempt waits for it instead of giving up.
TEST(NoticeSocket, ConnectionHeldBackByAFullListenQueueIsWaitedFor) {
    LoopbackReceiver receiver({.backlog = 0, .acceptDelayMs = 300});
    // The filler takes the one place of the queue until the receiver accepts it.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(receiver.port());
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(filler);
    EXPECT_EQ(SendNoticeMessage("127.0.0.1", receiver.port(), "late but whole", kLimitMs), 0);
    const auto messages = receiver.WaitForMessages(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "late but whole");
}

TEST(NoticeSocket, RefusedConnectionIsAFailure) {
    LoopbackSocket closed(false);
    EXPECT_EQ(SendNoticeMessage("127.0.0.1", closed.port(), "x", kLimitMs), platform::kWsaECONNREFUSED);
}

struct BadTarget {
    const char* host;
    uint16_t port;
    int expected;
};

TEST(NoticeSocket, TargetsThatCannotBeReachedFail) {
    const BadTarget cases[] = {
        {"", 9912, platform::kWsaEINVAL},
        {"no-such-host.invalid", 9912, platform::kWsaEINVAL},
        {"127.0.0.1", 0, platform::kWsaEADDRNOTAVAIL},
    };
    for (const BadTarget& c : cases) {
        SCOPED_TRACE(c.host);
        const int rc = SendNoticeMessage(c.host, c.port, "x", 3000);
        // A resolver that cannot be reached at all may run out of time instead.
        if (std::string(c.host) == "no-such-host.invalid" && rc == platform::kWsaETIMEDOUT) continue;
        EXPECT_EQ(rc, c.expected);
    }
}

// A receiver that accepts and never reads: once the buffers are full the send
// cannot go on, and the attempt ends at its time limit as a send failure.
TEST(NoticeSocket, SendThatCannotFinishEndsAtTheTimeLimit) {
    LoopbackReceiver receiver({.readDelayMs = 600000});
    const std::string bytes(64 << 20, 'x');
    EXPECT_EQ(SendNoticeMessage("127.0.0.1", receiver.port(), bytes, 500), platform::kNoticeSendFailed);
}

}  // namespace
