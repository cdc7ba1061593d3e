#include "platform/notice_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/tcp_client.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// A lookup shared between the caller and the thread that runs getaddrinfo. The
// caller may give up at its deadline; the last owner frees the result.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int rc = 0;
    int err = 0;  // errno for EAI_SYSTEM
    addrinfo* result = nullptr;
    ~Lookup() {
        if (result != nullptr) ::freeaddrinfo(result);
    }
};

int WsaFromLookup(int rc, int err) {
    if (rc == EAI_SYSTEM) return WsaErrorFromErrno(err);
    if (rc == EAI_MEMORY) return kWsaENOBUFS;
    return kWsaEINVAL;  // the name does not resolve (as the notice always reported it)
}

// Resolves host within the deadline. On success *out owns the address list.
int Resolve(const std::string& host, uint16_t port, Clock::time_point deadline,
            std::shared_ptr<Lookup>* out) {
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;

    auto lookup = std::make_shared<Lookup>();
    // A numeric address needs no lookup and no thread.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &lookup->result) == 0) {
        *out = lookup;
        return 0;
    }
    lookup->result = nullptr;

    // getaddrinfo itself has no time limit: it runs on a thread of its own that
    // is left behind (and cleans up after itself) when the deadline passes.
    hints.ai_flags = AI_NUMERICSERV;
    try {
        std::thread([lookup, host, service, hints] {
            addrinfo* result = nullptr;
            const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            const int err = errno;
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->rc = rc;
            lookup->err = err;
            lookup->result = rc == 0 ? result : nullptr;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return kWsaENOBUFS;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) return kWsaETIMEDOUT;
    if (lookup->rc != 0) return WsaFromLookup(lookup->rc, lookup->err);
    *out = lookup;
    return 0;
}

// Waits for events on fd until the deadline. 0 when they came, else a WSA error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, MsLeft(deadline));
        if (n > 0) return 0;
        if (n == 0) return kWsaETIMEDOUT;
        if (errno != EINTR) return WsaErrorFromErrno(errno);
    }
}

// Connects a non-blocking socket to one address. Returns the socket, or -1 with
// *error set.
int ConnectOne(const addrinfo& a, Clock::time_point deadline, int* error) {
    const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) {
        *error = WsaErrorFromErrno(errno);
        return -1;
    }
    int rc = ::connect(fd, a.ai_addr, a.ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    if (err == EINPROGRESS || err == EINTR) {
        // Still on its way: wait for it, whatever the network's delay, within the limit.
        err = 0;
        const int waited = WaitFor(fd, POLLOUT, deadline);
        if (waited != 0) {
            ::close(fd);
            *error = waited;
            return -1;
        }
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    if (err != 0) {
        ::close(fd);
        *error = WsaErrorFromErrno(err);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(fd, POLLOUT, deadline) != 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

int SendNoticeMessage(const std::string& host, uint16_t port, std::string_view bytes, int timeLimitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs > 0 ? timeLimitMs : 1);
    if (host.empty()) return kWsaEINVAL;
    if (port == 0) return kWsaEADDRNOTAVAIL;

    std::shared_ptr<Lookup> lookup;
    if (const int rc = Resolve(host, port, deadline, &lookup); rc != 0) return rc;

    int error = kWsaEINVAL;
    int fd = -1;
    for (const addrinfo* a = lookup->result; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ConnectOne(*a, deadline, &error);
        if (fd < 0 && error == kWsaETIMEDOUT) break;  // no time left for the next address
    }
    if (fd < 0) return error;

    const bool sent = SendAll(fd, bytes, deadline);
    // The receiver takes the end of the connection as the end of the message.
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    return sent ? 0 : kNoticeSendFailed;
}

}  // namespace platform
