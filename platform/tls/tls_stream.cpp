#include "platform/tls/tls_stream.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "common/file_util.h"

namespace platform {

namespace {

// The library's words for the oldest error in the thread's queue, or fallback.
std::string LibraryReason(const char* fallback) {
    unsigned long e = ERR_peek_error();
    if (e == 0) return fallback;
    const char* r = ERR_reason_error_string(e);
    if (r) return r;
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

// Which way a wait for the library should poll.
short EventsFor(int sslError) { return sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN; }

}  // namespace

// ---------------------------------------------------------------------------
// The shared context

struct TlsClientContext::Impl {
    SSL_CTX* ctx = nullptr;
    std::mutex mu;
    // One resumable session per server ("host:port"), each used once: a new
    // connection takes it, and the server's fresh ticket replaces it.
    std::map<std::string, SSL_SESSION*> sessions;

    ~Impl() {
        for (auto& s : sessions) SSL_SESSION_free(s.second);
        SSL_CTX_free(ctx);
    }
    void Keep(const std::string& server, SSL_SESSION* session) {
        std::lock_guard<std::mutex> g(mu);
        SSL_SESSION*& slot = sessions[server];
        if (slot) SSL_SESSION_free(slot);
        slot = session;
    }
    SSL_SESSION* Take(const std::string& server) {
        std::lock_guard<std::mutex> g(mu);
        auto it = sessions.find(server);
        if (it == sessions.end()) return nullptr;
        SSL_SESSION* s = it->second;
        sessions.erase(it);
        return s;
    }
};

TlsClientContext::TlsClientContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TlsClientContext::~TlsClientContext() = default;

namespace {

// The session of one connection; the SSL object's app data points here.
class TlsLayer : public StreamLayer {
public:
    TlsLayer(SSL* ssl, int fd, std::shared_ptr<TlsClientContext> context, std::string server)
        : ssl_(ssl), fd_(fd), context_(std::move(context)), server_(std::move(server)) {
        SSL_set_app_data(ssl_, this);
    }
    ~TlsLayer() override { SSL_free(ssl_); }
    TlsLayer(const TlsLayer&) = delete;
    TlsLayer& operator=(const TlsLayer&) = delete;

    SSL* ssl() const { return ssl_; }
    // After a fatal error the library must not send a close_notify.
    void MarkBroken() { broken_ = true; }
    void KeepSession(SSL_SESSION* session) { context_->impl().Keep(server_, session); }

    long Send(const void* data, size_t size, SteadyTime until, int& error) override {
        const char* p = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size && !broken_) {
            ERR_clear_error();
            size_t n = 0;
            errno = 0;
            int rc = SSL_write_ex(ssl_, p + done, size - done, &n);
            int err = errno;
            if (rc == 1) {
                done += n;
                continue;
            }
            int e = SSL_get_error(ssl_, rc);
            if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
                int w = WaitForSocket(fd_, EventsFor(e), until);
                if (w == kWsaNoError) continue;
                error = w;
                break;
            }
            error = ErrorOf(e, err);
            broken_ = true;
        }
        if (done == 0 && size > 0) {
            if (error == kWsaNoError) error = kWsaECONNABORTED;
            return -1;
        }
        return static_cast<long>(done);
    }

    long Receive(void* data, size_t size, SteadyTime until, int& error) override {
        if (broken_) {
            error = kWsaECONNABORTED;
            return -1;
        }
        for (;;) {
            ERR_clear_error();
            size_t n = 0;
            // Decrypted bytes the library already holds come first: no poll
            // before the read, or they would wait for more from the network.
            errno = 0;
            int rc = SSL_read_ex(ssl_, data, size, &n);
            int err = errno;
            if (rc == 1) return static_cast<long>(n);
            int e = SSL_get_error(ssl_, rc);
            if (e == SSL_ERROR_ZERO_RETURN) return 0;  // the server ended the session
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                int w = WaitForSocket(fd_, EventsFor(e), until);
                if (w == kWsaNoError) continue;
                error = w;
                return -1;
            }
            error = ErrorOf(e, err);
            broken_ = true;
            return -1;
        }
    }

    void Shutdown() override {
        // One close_notify if it can go at once; the peer's is not waited for.
        if (!broken_) {
            ERR_clear_error();
            SSL_shutdown(ssl_);
        }
        broken_ = true;
    }

private:
    static int ErrorOf(int sslError, int err) {
        if (sslError == SSL_ERROR_SYSCALL && err != 0) return WsaErrorFromErrno(err);
        if (sslError == SSL_ERROR_SYSCALL) return kWsaECONNRESET;
        return kWsaECONNABORTED;  // a broken record, an alert: the session is over
    }

    SSL* ssl_;
    int fd_;
    std::shared_ptr<TlsClientContext> context_;
    std::string server_;
    bool broken_ = false;
};

// A server's new session (after a full handshake, or a TLS 1.3 ticket that
// comes with the first reply): kept for the next connection to the same server.
int KeepNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* layer = static_cast<TlsLayer*>(SSL_get_app_data(ssl));
    if (!layer || !SSL_SESSION_is_resumable(session)) return 0;
    layer->KeepSession(session);
    return 1;  // the reference is now the context's
}

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct CachedContext {
    std::string caFile;
    FileIdentity identity;
    std::shared_ptr<TlsClientContext> context;
};

// The library's socket writes use write(), which raises SIGPIPE on a
// connection the peer has closed and so ends the program. This write is the
// same with send(MSG_NOSIGNAL): the failure comes back as EPIPE instead.
int WriteNoSignal(BIO* bio, const char* data, int size) {
    int fd = -1;
    BIO_get_fd(bio, &fd);
    errno = 0;
    int n = static_cast<int>(::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL));
    BIO_clear_retry_flags(bio);
    if (n <= 0 && BIO_sock_should_retry(n)) BIO_set_retry_write(bio);
    return n;
}

// The socket BIO with WriteNoSignal for its writes.
BIO_METHOD* NewSocketMethod() {
    const BIO_METHOD* socket = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "socket without SIGPIPE");
    if (!m) return nullptr;
    BIO_meth_set_write(m, WriteNoSignal);
    BIO_meth_set_read(m, BIO_meth_get_read(socket));
    BIO_meth_set_puts(m, BIO_meth_get_puts(socket));
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(socket));
    BIO_meth_set_create(m, BIO_meth_get_create(socket));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(socket));
    return m;
}

// What the process keeps: the socket method and the contexts built so far
// (the most recent first; a few at most).
struct Library {
    static constexpr size_t kKept = 4;
    BIO_METHOD* socketMethod = NewSocketMethod();
    std::mutex mu;
    std::list<CachedContext> entries;

    ~Library() {
        entries.clear();
        BIO_meth_free(socketMethod);
    }
};

Library& TheLibrary() {
    // The library is set up first, so that its clean-up at exit runs after
    // this (and every context in it) is gone.
    static const bool initialised = OPENSSL_init_ssl(0, nullptr) == 1;
    static Library library;
    (void)initialised;
    return library;
}

std::shared_ptr<TlsClientContext> BuildContext(const std::string& caFile, TlsStartResult& failure) {
    ERR_clear_error();
    auto impl = std::make_unique<TlsClientContext::Impl>();
    impl->ctx = SSL_CTX_new(TLS_client_method());
    if (!impl->ctx) {
        failure.failure = TlsFailure::SetupFailed;
        failure.reason = LibraryReason("no TLS context");
        return nullptr;
    }
    SSL_CTX* ctx = impl->ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // Writes may end early at a time limit, and a retry may come from a new
    // buffer; an end of stream without close_notify reads as the end (a
    // reply is judged by its lines, not by how the stream ended).
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    X509_VERIFY_PARAM_set_hostflags(SSL_CTX_get0_param(ctx), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        failure.failure = TlsFailure::SetupFailed;
        failure.reason = LibraryReason("the system's trust store cannot be used");
        return nullptr;
    }
    if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        failure.failure = TlsFailure::CaFileUnreadable;
        failure.reason = LibraryReason("cannot load the file");
        return nullptr;
    }
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, KeepNewSession);
    return std::make_shared<TlsClientContext>(std::move(impl));
}

}  // namespace

const char* TlsFailureName(TlsFailure failure) {
    switch (failure) {
        case TlsFailure::None: return "none";
        case TlsFailure::CaFileUnreadable: return "authorities file unreadable";
        case TlsFailure::SetupFailed: return "set-up failed";
        case TlsFailure::TimedOut: return "handshake timed out";
        case TlsFailure::ConnectionLost: return "connection lost in the handshake";
        case TlsFailure::HandshakeFailed: return "handshake failed";
        case TlsFailure::CertificateExpired: return "certificate expired";
        case TlsFailure::CertificateNotYetValid: return "certificate not yet valid";
        case TlsFailure::HostNameMismatch: return "certificate for another host";
        case TlsFailure::UnknownIssuer: return "certificate from an untrusted issuer";
        case TlsFailure::CertificateRevoked: return "certificate revoked";
        case TlsFailure::CertificateRejected: return "certificate rejected";
    }
    return "unknown";
}

TlsFailure TlsFailureOfVerifyError(long verifyError) {
    switch (verifyError) {
        case X509_V_OK: return TlsFailure::None;
        case X509_V_ERR_CERT_HAS_EXPIRED: return TlsFailure::CertificateExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID: return TlsFailure::CertificateNotYetValid;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return TlsFailure::HostNameMismatch;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED: return TlsFailure::UnknownIssuer;
        case X509_V_ERR_CERT_REVOKED: return TlsFailure::CertificateRevoked;
        default: return TlsFailure::CertificateRejected;
    }
}

std::shared_ptr<TlsClientContext> TlsClientContext::Shared(const std::string& extraCaFile,
                                                           TlsStartResult& failure) {
    Library& cache = TheLibrary();
    FileIdentity id;
    if (!extraCaFile.empty()) {
        struct stat st {};
        if (::stat(extraCaFile.c_str(), &st) != 0) {
            failure.failure = TlsFailure::CaFileUnreadable;
            failure.reason = std::strerror(errno);
            return nullptr;
        }
        // The library opens the file itself and would wait for good on a
        // named pipe without a writer: regular files only.
        if (!S_ISREG(st.st_mode)) {
            failure.failure = TlsFailure::CaFileUnreadable;
            failure.reason = common::FileErrorMessage(
                common::FileError{S_ISDIR(st.st_mode) ? EISDIR : 0, extraCaFile, false, true});
            return nullptr;
        }
        id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    std::lock_guard<std::mutex> g(cache.mu);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->caFile != extraCaFile) continue;
        if (it->identity == id) {
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            return cache.entries.front().context;
        }
        cache.entries.erase(it);  // the file changed: its authorities are read again
        break;
    }
    std::shared_ptr<TlsClientContext> built = BuildContext(extraCaFile, failure);
    if (!built) return nullptr;
    cache.entries.push_front({extraCaFile, id, built});
    if (cache.entries.size() > Library::kKept) cache.entries.pop_back();
    return built;
}

TlsStartResult StartTls(TcpClient& socket, const std::string& host, uint16_t port,
                        const std::shared_ptr<TlsClientContext>& context) {
    TlsStartResult r;
    const int fd = socket.Descriptor();
    if (fd < 0 || !context) {
        r.failure = TlsFailure::ConnectionLost;
        r.reason = "not connected";
        return r;
    }
    ERR_clear_error();
    SSL* ssl = SSL_new(context->impl().ctx);
    if (!ssl) {
        r.failure = TlsFailure::SetupFailed;
        r.reason = LibraryReason("no TLS session");
        return r;
    }
    const std::string server = host + ":" + std::to_string(port);
    auto layer = std::make_unique<TlsLayer>(ssl, fd, context, server);

    // An address is checked as an address and never sent as a server name.
    unsigned char addr[sizeof(in6_addr)];
    const bool isAddress =
        inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
    BIO* bio = TheLibrary().socketMethod ? BIO_new(TheLibrary().socketMethod) : nullptr;
    if (bio) {
        BIO_set_fd(bio, fd, BIO_NOCLOSE);
        SSL_set_bio(ssl, bio, bio);  // the session owns it now
    }
    bool named = bio != nullptr;
    if (named && isAddress) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    } else if (named) {
        named = SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    }
    if (!named) {
        layer->MarkBroken();
        r.failure = TlsFailure::SetupFailed;
        r.reason = LibraryReason("the host name cannot be checked");
        return r;
    }
    if (SSL_SESSION* previous = context->impl().Take(server)) {
        SSL_set_session(ssl, previous);
        SSL_SESSION_free(previous);
    }

    const SteadyTime until = socket.Within(socket.TimeLimits().connectMs);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        int rc = SSL_connect(ssl);
        int err = errno;
        if (rc == 1) break;
        int e = SSL_get_error(ssl, rc);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            int w = WaitForSocket(fd, EventsFor(e), until);
            if (w == kWsaNoError) continue;
            r.failure = w == kWsaETIMEDOUT ? TlsFailure::TimedOut : TlsFailure::ConnectionLost;
            r.reason = w == kWsaETIMEDOUT ? "no answer in time" : WsaErrorName(w);
        } else if (long v = SSL_get_verify_result(ssl); v != X509_V_OK) {
            r.failure = TlsFailureOfVerifyError(v);
            r.verifyError = v;
            r.reason = X509_verify_cert_error_string(v);
        } else if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN) {
            r.failure = TlsFailure::ConnectionLost;
            r.reason =
                err != 0 && e == SSL_ERROR_SYSCALL ? std::strerror(err) : "the server closed the connection";
        } else {
            r.failure = TlsFailure::HandshakeFailed;
            r.reason = LibraryReason("handshake failed");
        }
        layer->MarkBroken();
        return r;
    }
    r.protocol = SSL_get_version(ssl);
    r.cipher = SSL_get_cipher_name(ssl);
    r.resumed = SSL_session_reused(ssl) == 1;
    socket.StartLayer(std::move(layer));
    return r;
}

}  // namespace platform
