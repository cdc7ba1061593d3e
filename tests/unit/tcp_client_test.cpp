// The TCP client under the mail session: error numbers and names, server
// fields, connecting, and the time limits of the name lookup and of receives.
#include "platform/tcp_client.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "peers/fake_mail_server.h"

using peers::Say;
using peers::ScriptedServer;
using peers::Silence;
using platform::TcpClient;

namespace {

using Clock = std::chrono::steady_clock;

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
// Name lookup

bool IsLookupError(int code) {
    return code == platform::kWsaHOST_NOT_FOUND || code == platform::kWsaTRY_AGAIN ||
           code == platform::kWsaNO_RECOVERY || code == platform::kWsaNO_DATA ||
           code == platform::kWsaETIMEDOUT;
}

TEST(TcpClientTest, UnresolvableNameEndsWithALookupErrorWithinTheConnectLimit) {
    TcpClient socket;
    platform::TcpTimeLimits limits;
    limits.connectMs = 2000;
    socket.SetTimeLimits(limits);
    ASSERT_TRUE(socket.Create());
    auto start = Clock::now();
    EXPECT_FALSE(socket.Connect("no-such-host.invalid", 25));
    // Whatever the name server does, the lookup ends by the connect limit.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(IsLookupError(socket.LastError())) << socket.LastError();
}

// A name server that answers only when released (or after a long while): the
// lookup runs on a thread that outlives the call, so the gate is shared.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        std::lock_guard<std::mutex> g(mu);
        open = true;
        cv.notify_all();
    }
};

platform::NameLookup SlowLookup(std::shared_ptr<Gate> gate) {
    return [gate](const std::string&, const std::string& service, const addrinfo& hints, addrinfo** out) {
        std::unique_lock<std::mutex> lock(gate->mu);
        gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
        lock.unlock();
        return ::getaddrinfo("127.0.0.1", service.c_str(), &hints, out);
    };
}

TEST(TcpClientTest, SlowNameLookupEndsAtTheConnectLimit) {
    auto gate = std::make_shared<Gate>();
    TcpClient socket;
    platform::TcpTimeLimits limits;
    limits.connectMs = 300;
    socket.SetTimeLimits(limits);
    socket.SetNameLookup(SlowLookup(gate));
    ASSERT_TRUE(socket.Create());
    auto start = Clock::now();
    EXPECT_FALSE(socket.Connect("slow.example", 25));
    // The name server would take 20 s; only the limit can end the call sooner.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError());
    gate->Open();  // the abandoned lookup ends and frees its result on its own
}

TEST(TcpClientTest, LookupThatAnswersInTimeConnects) {
    ScriptedServer server({{Say("hello\r\n"), Silence()}});
    auto gate = std::make_shared<Gate>();
    gate->Open();
    TcpClient socket;
    socket.SetNameLookup(SlowLookup(gate));
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("mail.example", server.port()));
    char buf[16] = {};
    EXPECT_EQ(7, socket.Receive(buf, sizeof buf - 1));
    EXPECT_STREQ("hello\r\n", buf);
}

TEST(TcpClientTest, DeadlineBoundsTheLookupBeforeTheConnectLimit) {
    auto gate = std::make_shared<Gate>();
    TcpClient socket;
    socket.SetNameLookup(SlowLookup(gate));  // the connect limit stays 30 s
    socket.SetDeadline(Clock::now() + std::chrono::milliseconds(300));
    ASSERT_TRUE(socket.Create());
    auto start = Clock::now();
    EXPECT_FALSE(socket.Connect("slow.example", 25));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError());
    gate->Open();
}

// ---------------------------------------------------------------------------
// Receive limits

TEST(TcpClientTest, ReceiveEndsAtTheEarliestOfItsLimitTheGivenTimeAndTheDeadline) {
    enum Bound { OwnLimit, Until, Deadline };
    for (Bound bound : {OwnLimit, Until, Deadline}) {
        ScriptedServer server({{Silence()}});
        TcpClient socket;
        platform::TcpTimeLimits limits;
        limits.receiveMs = bound == OwnLimit ? 300 : 30000;
        socket.SetTimeLimits(limits);
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
        if (bound == Deadline) socket.SetDeadline(Clock::now() + std::chrono::milliseconds(300));
        char buf[8];
        auto start = Clock::now();
        long n = bound == Until
                     ? socket.Receive(buf, sizeof buf, Clock::now() + std::chrono::milliseconds(300))
                     : socket.Receive(buf, sizeof buf);
        EXPECT_EQ(-1, n) << bound;
        EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError()) << bound;
        // The peer stays silent for seconds; only the bound can end it sooner.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << bound;
    }
}

TEST(TcpClientTest, PassedDeadlineStillTakesWhatHasArrived) {
    ScriptedServer server({{Say("ready\r\n"), Silence()}});
    TcpClient socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    char buf[16] = {};
    // The first byte came, so the rest of the same write has too.
    ASSERT_EQ(1, socket.Receive(buf, 1, Clock::now() + std::chrono::seconds(5)));
    socket.SetDeadline(Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(6, socket.Receive(buf + 1, sizeof buf - 2));
    EXPECT_STREQ("ready\r\n", buf);
    EXPECT_EQ(-1, socket.Receive(buf, sizeof buf - 1));  // nothing more: no wait at all
    EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError());
}

}  // namespace
