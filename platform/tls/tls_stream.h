// TLS as a client on an open TcpClient: one TLS session per connection, over a
// context that the connections of a run share (trusted authorities, and the
// sessions each server offered for resumption). The server's certificate is
// always checked against the system's trust store (plus an optional PEM file
// of extra authorities) and against the host name the caller connected to.
//
// Once started, the client's Send and Receive carry TLS records; every wait
// (the handshake, each read and write) is a poll bounded by the client's time
// limits and deadline, as for clear text. OpenSSL stays inside the .cpp file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/tcp_client.h"

namespace platform {

// Why TLS did not start.
enum class TlsFailure : int {
    None = 0,
    CaFileUnreadable = 1,        // the extra authorities file could not be loaded
    SetupFailed = 2,             // the library could not set up the session
    TimedOut = 3,                // the handshake was not done by its time limit
    ConnectionLost = 4,          // the peer closed or reset the connection in the handshake
    HandshakeFailed = 5,         // the peer did not speak TLS, or no version or cipher in common
    CertificateExpired = 6,      // the server's certificate (or one above it) has expired
    CertificateNotYetValid = 7,  // its validity has not begun
    HostNameMismatch = 8,        // made out for another host name (or address)
    UnknownIssuer = 9,           // issued by an authority that is not trusted (or self-signed)
    CertificateRevoked = 10,
    CertificateRejected = 11,  // any other failed check of the certificate
};

// Short English name for transcripts ("certificate expired").
const char* TlsFailureName(TlsFailure failure);

// The certificate check's error number (X509_V_ERR_*) as a failure kind.
TlsFailure TlsFailureOfVerifyError(long verifyError);

struct TlsStartResult {
    TlsFailure failure = TlsFailure::None;
    long verifyError = 0;  // the X509_V_ERR_* number of a rejected certificate
    std::string reason;    // the library's own words on the failure
    // Of a session that started:
    std::string protocol;  // "TLSv1.3"
    std::string cipher;
    bool resumed = false;  // an earlier session with the same server was resumed

    bool ok() const { return failure == TlsFailure::None; }
};

// Trusted authorities and resumable sessions, shared by the connections that
// use the same extra authorities file. Safe to use from several threads.
class TlsClientContext {
public:
    // The context for the system's trust store plus extraCaFile (PEM; empty:
    // none). The same object comes back for the same file as long as the file
    // is unchanged, so the mails of a run build it once. Null when the file
    // cannot be loaded or the library fails; failure then says why.
    static std::shared_ptr<TlsClientContext> Shared(const std::string& extraCaFile, TlsStartResult& failure);

    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    struct Impl;
    explicit TlsClientContext(std::unique_ptr<Impl> impl);
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Runs the client handshake on socket's open connection, within the socket's
// connect limit (and its deadline). host (a name, or an IPv4 or IPv6 address)
// is what the certificate must be made out for; a name is also sent as the
// server name indication. port only tells sessions of different servers apart.
// Returns the result; when it is ok, socket carries TLS from now on. When it is
// not, nothing more should be said on the connection: the caller closes it.
TlsStartResult StartTls(TcpClient& socket, const std::string& host, uint16_t port,
                        const std::shared_ptr<TlsClientContext>& context);

}  // namespace platform
