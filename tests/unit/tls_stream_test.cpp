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
#include "peers/tls_peer.h"
#include "support/file_checks.h"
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

// When this file reads as empty, the test below is skipped from that point on, after its checks on
// the first context have already run.
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

TEST(TlsContext, SharedPerAuthoritiesFileUntilTheFileChanges) {
    TlsStartResult why;
    auto system = TlsClientContext::Shared("", why);
    ASSERT_NE(nullptr, system) << why.reason;
    // The first pointer is still held here, so equal pointers mean one shared object and not a new
    // one that happens to reuse a freed address.
    EXPECT_EQ(system, TlsClientContext::Shared("", why));

    const std::string bundle = testsupport::ReadFileBytes(kSystemBundle);
    if (bundle.empty()) GTEST_SKIP() << "no system certificate bundle";
    TempDir dir;
    dir.Write("extra.pem", bundle);
    auto extra = TlsClientContext::Shared(dir / "extra.pem", why);
    ASSERT_NE(nullptr, extra) << why.reason;
    EXPECT_NE(system, extra);
    EXPECT_EQ(extra, TlsClientContext::Shared(dir / "extra.pem", why));

    // A changed file is read again; the old context serves whoever still holds it.
    dir.Write("extra.pem", bundle + bundle);
    // Doubling the content changes the file's size as well as its time, so the rewrite shows even
    // if both writes fall within one clock tick of the file system. The old context is still held,
    // so the new one cannot sit at its address and the inequality below is meaningful.
    auto reread = TlsClientContext::Shared(dir / "extra.pem", why);
    ASSERT_NE(nullptr, reread);
    EXPECT_NE(extra, reread);
}

TEST(TlsContext, UnusableAuthoritiesFileIsRefusedWithItsReason) {
    TempDir dir;
    dir.Write("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    dir.Write("empty.pem", "");
    for (const std::string& path : {dir / "missing.pem", dir / "garbage.pem", dir / "empty.pem"}) {
        // Declared inside the loop so that a failure or reason left by one path cannot satisfy the
        // checks for the next.
        TlsStartResult why;
        EXPECT_EQ(nullptr, TlsClientContext::Shared(path, why)) << path;
        EXPECT_EQ(TlsFailure::CaFileUnreadable, why.failure) << path;
        EXPECT_FALSE(why.reason.empty()) << path;
    }
}

// Runs the client handshake against plain TCP peers that follow a script, so no handshake here can
// complete. The limits are read when Handshake is called, which lets a test change them first.
class TlsHandshakeTest : public ::testing::Test {
protected:
    TlsHandshakeTest() {
        limits.connectMs = 500;
        context = TlsClientContext::Shared("", why);
    }
    // Connects to server and runs the handshake.
    TlsStartResult Handshake(const ScriptedServer& server, platform::TcpClient& socket) {
        socket.SetTimeLimits(limits);
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // that returns void.
        EXPECT_TRUE(socket.Create());
        EXPECT_TRUE(socket.Connect("127.0.0.1", server.port()));
        // The connection goes to the numeric address while the TLS layer is given the name, so no
        // name lookup takes part in the timing.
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
    // The 50 ms waits are far below the 500 ms connect limit, so the closing and the clear text
    // peers end the handshake by what they do, and only the silent one runs into the limit. Clear
    // text fails because its first byte, the digit 2, starts no TLS record.
    for (const auto& c : cases) {
        ScriptedServer server({c.script});
        platform::TcpClient socket;
        // The clock also covers the TCP connect. Even if connect and handshake each used their
        // full 500 ms, the total of 1 s stays under the 3 s bound.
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
    // Raised far above the 3 s bound, so that only the 300 ms deadline can end the handshake in
    // time.
    limits.connectMs = 30000;
    ScriptedServer server({{Silence()}});
    platform::TcpClient socket;
    // Set before Handshake calls SetTimeLimits, Create and Connect, so the test also needs the
    // deadline to survive those calls.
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
        // The result is ignored: the silent server lets the handshake run out after 300 ms, but
        // the hello has been sent by then.
        platform::StartTls(socket, c.host, server.port(), context);
        socket.Close();
        const auto lines = server.Lines();
        std::string hello;
        // The hello is binary and may contain line break bytes, so the pieces recorded for the
        // first connection are joined before the search.
        for (const auto& l : lines[0]) hello += l;
        // Without this check an empty recording would pass both address cases, since nothing is
        // found in an empty string.
        ASSERT_FALSE(hello.empty()) << c.host;
        EXPECT_EQ(c.named, hello.find(c.host) != std::string::npos) << c.host;
    }
}

// ---------------------------------------------------------------------------
// Against a TLS server

class TlsSessionTest : public ::testing::Test {
protected:
    TlsSessionTest() {
        limits.connectMs = 2000;
        // Short, because the silent server test waits for this limit to run out.
        limits.receiveMs = 300;
        limits.sendMs = 2000;
    }
    // Connects to peer as "localhost", trusting its certificate (written once:
    // a changed file would make a new context, without the sessions to resume).
    TlsStartResult Connect(peers::TlsPeer& peer, platform::TcpClient& socket) {
        // Only the first peer's certificate is written, so a test that uses this helper must keep
        // to one peer. gtest builds a new fixture, and with it a new directory, for each test.
        if (dir.Read("peer.pem").empty()) dir.Write("peer.pem", peer.certificatePem());
        TlsStartResult why;
        auto context = TlsClientContext::Shared(dir / "peer.pem", why);
        if (!context) return why;
        socket.SetTimeLimits(limits);
        EXPECT_TRUE(socket.Create());
        EXPECT_TRUE(socket.Connect("127.0.0.1", peer.port()));
        // The local handle on the context ends with this return, so resuming a session on a later
        // call depends on Shared handing out the same context again.
        return platform::StartTls(socket, "localhost", peer.port(), context);
    }

    platform::TcpTimeLimits limits;
    TempDir dir;
};

TEST_F(TlsSessionTest, BytesGoBothWaysWholeWhateverTheirSize) {
    peers::TlsPeer peer(peers::TlsPeer::After::Echo);
    platform::TcpClient socket;
    TlsStartResult r = Connect(peer, socket);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_TRUE(socket.HasLayer());
    std::string sent;
    // Numbered lines make a lost, repeated or swapped piece visible. A TLS record carries at most
    // 16384 bytes of plain text, so 200000 bytes need at least 13 records.
    for (int i = 0; sent.size() < 200000; ++i) sent += "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(static_cast<long>(sent.size()), socket.Send(sent.data(), sent.size()));
    std::string echoed;
    // Much smaller than a full record, so one decrypted record has to be handed out over many
    // calls: 16384 bytes take 65 reads of 255.
    char buf[255];
    while (echoed.size() < sent.size()) {
        long n = socket.Receive(buf, sizeof buf, socket.Within(2000));
        // Must be fatal: on 0 (end of stream) or -1 (error) the text would stop growing and the
        // loop would not end.
        ASSERT_GT(n, 0) << socket.LastError();
        echoed.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(sent, echoed);
    socket.Close();
    EXPECT_EQ(sent, peer.Received());
}

TEST_F(TlsSessionTest, SilentServerEndsAReceiveAtItsLimit) {
    peers::TlsPeer peer(peers::TlsPeer::After::Silent);
    platform::TcpClient socket;
    ASSERT_TRUE(Connect(peer, socket).ok());
    char buf[255];
    const auto start = std::chrono::steady_clock::now();
    // A timeout gives -1, which keeps it apart from the 0 that reports a stream ended by the
    // server.
    EXPECT_EQ(-1, socket.Receive(buf, sizeof buf));
    EXPECT_EQ(platform::kWsaETIMEDOUT, socket.LastError());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(TlsSessionTest, ServerThatClosesEndsTheStreamAndWritesFailWithoutASignal) {
    // A write to a connection the peer has closed raises SIGPIPE unless the
    // socket is written with MSG_NOSIGNAL; the signal would end this test.
    peers::TlsPeer peer(peers::TlsPeer::After::Close);
    platform::TcpClient socket;
    ASSERT_TRUE(Connect(peer, socket).ok());
    EXPECT_EQ(1, peer.Handshakes());  // the server has closed by now
    char buf[255];
    EXPECT_EQ(0, socket.Receive(buf, sizeof buf)) << "the server's close_notify ends the stream";
    const std::string line(1000, 'x');
    long n = 0;
    // The first writes may succeed, because the kernel accepts the data before the peer's refusal
    // arrives. The loop therefore repeats until a send returns -1, for at most 50 tries.
    for (int i = 0; i < 50 && n >= 0; ++i) n = socket.Send(line.data(), line.size());
    EXPECT_EQ(-1, n);
    EXPECT_NE(platform::kWsaNoError, socket.LastError());
    socket.Close();
}

TEST_F(TlsSessionTest, SecondConnectionToTheSameServerResumesItsSession) {
    peers::TlsPeer peer(peers::TlsPeer::After::Echo, 2);
    bool resumed[2] = {};
    // By reference, so each pass stores its result in the array for the checks after the loop.
    for (bool& r : resumed) {
        platform::TcpClient socket;
        TlsStartResult started = Connect(peer, socket);
        ASSERT_TRUE(started.ok()) << started.reason;
        r = started.resumed;
        // One exchange, so that the server's ticket is read.
        ASSERT_EQ(6, socket.Send("hello\n", 6));
        char buf[255];
        EXPECT_EQ(6, socket.Receive(buf, sizeof buf, socket.Within(2000)));
        socket.Close();
    }
    // The peer was created in this test, so the first connection has no earlier session with it to
    // resume.
    EXPECT_FALSE(resumed[0]);
    EXPECT_TRUE(resumed[1]);
}

TEST_F(TlsSessionTest, CertificateForAnotherNameIsRefused) {
    peers::TlsPeer peer(peers::TlsPeer::After::Silent);
    // The steps of Connect are repeated here because that helper passes "localhost" as the name.
    // The certificate itself is trusted, which leaves the name as the reason for the refusal.
    dir.Write("peer.pem", peer.certificatePem());
    TlsStartResult why;
    auto context = TlsClientContext::Shared(dir / "peer.pem", why);
    ASSERT_NE(nullptr, context);
    platform::TcpClient socket;
    socket.SetTimeLimits(limits);
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port()));
    TlsStartResult r = platform::StartTls(socket, "mail.example.jp", peer.port(), context);
    EXPECT_EQ(TlsFailure::HostNameMismatch, r.failure);
    EXPECT_EQ("hostname mismatch", r.reason);
    EXPECT_FALSE(socket.HasLayer());
}

}  // namespace
