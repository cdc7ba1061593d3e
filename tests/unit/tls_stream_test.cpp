// The TLS layer under the TCP client: the shared context and its authorities
// file, and handshakes that cannot succeed (the peer is silent, closes, or
// does not speak TLS), each ending by its time limit with its reason.
#include "platform/tls/tls_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "peers/fake_mail_server.h"
#include "support/temp_dir.h"

using peers::CloseNow;
using peers::Say;
using peers::ScriptedServer;
using peers::Silence;
using peers::Wait;
using platform::TlsClientContext;
using platform::TlsFailure;
using platform::TlsStartResult;

namespace {

constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TlsContext, SharedPerAuthoritiesFileUntilTheFileChanges) {
    TlsStartResult why;
    auto system = TlsClientContext::Shared("", why);
    ASSERT_NE(nullptr, system) << why.reason;
    EXPECT_EQ(system, TlsClientContext::Shared("", why));

    const std::string bundle = ReadFile(kSystemBundle);
    if (bundle.empty()) GTEST_SKIP() << "no system certificate bundle";
    TempDir dir;
    dir.Write("extra.pem", bundle);
    auto extra = TlsClientContext::Shared(dir / "extra.pem", why);
    ASSERT_NE(nullptr, extra) << why.reason;
    EXPECT_NE(system, extra);
    EXPECT_EQ(extra, TlsClientContext::Shared(dir / "extra.pem", why));

    // A changed file is read again; the old context serves whoever still holds it.
    dir.Write("extra.pem", bundle + bundle);
    auto reread = TlsClientContext::Shared(dir / "extra.pem", why);
    ASSERT_NE(nullptr, reread);
    EXPECT_NE(extra, reread);
}

TEST(TlsContext, UnusableAuthoritiesFileIsRefusedWithItsReason) {
    TempDir dir;
    dir.Write("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    dir.Write("empty.pem", "");
    for (const std::string& path : {dir / "missing.pem", dir / "garbage.pem", dir / "empty.pem"}) {
        TlsStartResult why;
        EXPECT_EQ(nullptr, TlsClientContext::Shared(path, why)) << path;
        EXPECT_EQ(TlsFailure::CaFileUnreadable, why.failure) << path;
        EXPECT_FALSE(why.reason.empty()) << path;
    }
}

class TlsHandshakeTest : public ::testing::Test {
protected:
    TlsHandshakeTest() {
        limits.connectMs = 500;
        context = TlsClientContext::Shared("", why);
    }
    // Connects to server and runs the handshake.
    TlsStartResult Handshake(const ScriptedServer& server, platform::TcpClient& socket) {
        socket.SetTimeLimits(limits);
        EXPECT_TRUE(socket.Create());
        EXPECT_TRUE(socket.Connect("127.0.0.1", server.port()));
        return platform::StartTls(socket, "localhost", server.port(), context);
    }

    platform::TcpTimeLimits limits;
    TlsStartResult why;
    std::shared_ptr<TlsClientContext> context;
};

TEST_F(TlsHandshakeTest, HandshakesThatCannotSucceedEndWithTheirReason) {
    struct Case {
        const char* name;
        std::vector<peers::Step> script;
        TlsFailure expected;
    } cases[] = {
        {"silent peer", {Silence()}, TlsFailure::TimedOut},
        {"peer closes", {Wait(50), CloseNow()}, TlsFailure::ConnectionLost},
        {"peer answers in clear text",
         {Wait(50), Say("220 hello there, not TLS\r\n"), Silence()},
         TlsFailure::HandshakeFailed},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        platform::TcpClient socket;
        const auto start = std::chrono::steady_clock::now();
        TlsStartResult r = Handshake(server, socket);
        EXPECT_EQ(c.expected, r.failure) << c.name << ": " << r.reason;
        EXPECT_FALSE(r.reason.empty()) << c.name;
        // The connect limit bounds the handshake; the silent peer would wait 5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
        EXPECT_FALSE(socket.HasLayer()) << c.name << ": a failed handshake carries nothing";
    }
}

TEST_F(TlsHandshakeTest, DeadlineBoundsTheHandshakeToo) {
    limits.connectMs = 30000;
    ScriptedServer server({{Silence()}});
    platform::TcpClient socket;
    socket.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TlsFailure::TimedOut, Handshake(server, socket).failure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(TlsHandshakeTest, NoHandshakeOnAClosedSocket) {
    platform::TcpClient socket;
    TlsStartResult r = platform::StartTls(socket, "localhost", 465, context);
    EXPECT_EQ(TlsFailure::ConnectionLost, r.failure);
}

TEST_F(TlsHandshakeTest, ClientHelloNamesTheServerButNeverAnAddress) {
    // The server name indication carries a host name; an address is checked
    // against the certificate's addresses and never sent as a name.
    struct Case {
        std::string host;
        bool named;
    } cases[] = {{"localhost", true}, {"127.0.0.1", false}, {"::1", false}};
    for (const auto& c : cases) {
        ScriptedServer server({{Silence()}});
        platform::TcpClient socket;
        limits.connectMs = 300;
        socket.SetTimeLimits(limits);
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
        platform::StartTls(socket, c.host, server.port(), context);
        socket.Close();
        const auto lines = server.Lines();
        std::string hello;
        for (const auto& l : lines[0]) hello += l;
        ASSERT_FALSE(hello.empty()) << c.host;
        EXPECT_EQ(c.named, hello.find(c.host) != std::string::npos) << c.host;
    }
}

}  // namespace
