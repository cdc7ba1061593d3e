// A TLS server on 127.0.0.1 for tests of the TLS layer under the TCP client.
//
// It makes a self-signed certificate for "localhost" when it starts (the
// client trusts it through certificatePem()), then takes up to `connections`
// connections one after the other, each on the same server context (so a
// client can resume its session), and after each handshake does one thing:
// echo what it reads, stay silent, or close at once. Every wait is bounded:
// accepting, the handshake and each read end after a few seconds at most, and
// the destructor stops and joins the thread.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "peers/fake_mail_server.h"

namespace peers {

class TlsPeer {
public:
    enum class After { Echo, Silent, Close };

    explicit TlsPeer(After after, int connections = 1) : after_(after), connections_(connections) {
        MakeCertificate();
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsPeer() {
        Stop();
        SSL_CTX_free(ctx_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    uint16_t port() const { return listener_.port(); }
    // The certificate in PEM, for the client's trusted authorities.
    const std::string& certificatePem() const { return pem_; }
    // Every byte read after the handshakes (Echo), once stopped.
    std::string Received() {
        Stop();
        return received_;
    }
    // Handshakes that completed, once stopped.
    int Handshakes() {
        Stop();
        return handshakes_;
    }

private:
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    void MakeCertificate() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        if (!key_ || !cert_) throw std::runtime_error("TLS peer: no key or certificate");
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert_, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert_, cert_, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost");
        X509_add_ext(cert_, san, -1);
        X509_EXTENSION_free(san);
        X509_set_pubkey(cert_, key_);
        X509_sign(cert_, key_, EVP_sha256());
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, cert_);
        char* data = nullptr;
        long len = BIO_get_mem_data(out, &data);
        pem_.assign(data, static_cast<size_t>(len));
        BIO_free(out);
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate(ctx_, cert_) != 1 || SSL_CTX_use_PrivateKey(ctx_, key_) != 1)
            throw std::runtime_error("TLS peer: no server context");
    }

    void Run() {
        for (int i = 0; i < connections_ && !stop_; ++i) {
            int fd = listener_.Accept(stop_);
            if (fd < 0) return;
            // Blocking, but no read or write waits longer than a step of the loop below.
            timeval step{0, 100 * 1000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
            Serve(fd);
            ::close(fd);
        }
    }

    // Repeats op while it only timed out, up to kPeerWaitMs and until stopped.
    template <typename Op>
    int Retry(SSL* ssl, Op op) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        for (;;) {
            int rc = op();
            if (rc > 0) return rc;
            int e = SSL_get_error(ssl, rc);
            bool again = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ||
                         (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
            if (!again || stop_ || std::chrono::steady_clock::now() >= deadline) return rc;
        }
    }

    void Serve(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (Retry(ssl, [&] { return SSL_accept(ssl); }) != 1) {
            SSL_free(ssl);
            ERR_clear_error();
            return;
        }
        ++handshakes_;
        char buf[16384];
        switch (after_) {
            case After::Close: SSL_shutdown(ssl); break;
            case After::Silent:
                // Reads (and drops) until the client goes or the time is up.
                while (Retry(ssl, [&] { return SSL_read(ssl, buf, sizeof buf); }) > 0) {
                }
                break;
            case After::Echo:
                for (;;) {
                    int n = Retry(ssl, [&] { return SSL_read(ssl, buf, sizeof buf); });
                    if (n <= 0) break;
                    received_.append(buf, static_cast<size_t>(n));
                    if (Retry(ssl, [&] { return SSL_write(ssl, buf, n); }) <= 0) break;
                }
                break;
        }
        SSL_free(ssl);
        ERR_clear_error();
    }

    After after_;
    int connections_;
    Listener listener_;
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* ctx_ = nullptr;
    std::string pem_;
    std::atomic<bool> stop_{false};
    std::string received_;
    int handshakes_ = 0;
    std::thread thread_;
};

}  // namespace peers
