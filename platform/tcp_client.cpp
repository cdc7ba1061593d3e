/*
 * Connects to a host over TCP and moves bytes through a non-blocking socket, turning each wait
 * into a poll with a time limit and each failure into a Winsock-style code. Create must come
 * before Connect, which looks the host up, tries the addresses in turn and leaves one connected
 * descriptor for Send and Receive. When a layer is set, both pass their bytes to it instead of
 * calling the socket directly. The calls share the descriptor, its address family, the last error
 * and an overall deadline that caps every single limit. Name lookups that may block run on a
 * detached thread, which shares only a reference-counted state with the caller.
 */
#include "platform/tcp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

struct ErrnoMap {
    int err;
    int wsa;
};

// Searched from the top, first match wins. Several errno values share one code (EMFILE and ENFILE,
// ENOBUFS and ENOMEM), so the table cannot be read backwards.
constexpr ErrnoMap kErrnoMap[] = {
    {EINTR, kWsaEINTR},
    {EBADF, kWsaENOTSOCK},  // a closed socket handle, as Windows reports it
    {EACCES, kWsaEACCES},
    {EFAULT, kWsaEFAULT},
    {EINVAL, kWsaEINVAL},
    {EMFILE, kWsaEMFILE},
    {ENFILE, kWsaEMFILE},
    {EAGAIN, kWsaEWOULDBLOCK},
    {EINPROGRESS, kWsaEINPROGRESS},
    {EALREADY, kWsaEALREADY},
    {ENOTSOCK, kWsaENOTSOCK},
    {EDESTADDRREQ, kWsaEDESTADDRREQ},
    {EMSGSIZE, kWsaEMSGSIZE},
    {EPROTOTYPE, kWsaEPROTOTYPE},
    {ENOPROTOOPT, kWsaENOPROTOOPT},
    {EPROTONOSUPPORT, kWsaEPROTONOSUPPORT},
    {EOPNOTSUPP, kWsaEOPNOTSUPP},
    {EAFNOSUPPORT, kWsaEAFNOSUPPORT},
    {EADDRINUSE, kWsaEADDRINUSE},
    {EADDRNOTAVAIL, kWsaEADDRNOTAVAIL},
    {ENETDOWN, kWsaENETDOWN},
    {ENETUNREACH, kWsaENETUNREACH},
    {ENETRESET, kWsaENETRESET},
    {ECONNABORTED, kWsaECONNABORTED},
    {ECONNRESET, kWsaECONNRESET},
    {ENOBUFS, kWsaENOBUFS},
    {ENOMEM, kWsaENOBUFS},
    {EISCONN, kWsaEISCONN},
    {ENOTCONN, kWsaENOTCONN},
    {ESHUTDOWN, kWsaESHUTDOWN},
    {EPIPE, kWsaESHUTDOWN},  // writing after the connection was shut down
    {ETIMEDOUT, kWsaETIMEDOUT},
    {ECONNREFUSED, kWsaECONNREFUSED},
    {EHOSTDOWN, kWsaEHOSTDOWN},
    {EHOSTUNREACH, kWsaEHOSTUNREACH},
};

struct WsaName {
    int code;
    const char* name;
};

// Also names codes that no errno leads to, such as the lookup results of WsaErrorFromGai.
constexpr WsaName kWsaNames[] = {
    {kWsaEINTR, "WSAEINTR"},
    {kWsaEBADF, "WSAEBADF"},
    {kWsaEACCES, "WSAEACCES"},
    {kWsaEFAULT, "WSAEFAULT"},
    {kWsaEINVAL, "WSAEINVAL"},
    {kWsaEMFILE, "WSAEMFILE"},
    {kWsaEWOULDBLOCK, "WSAEWOULDBLOCK"},
    {kWsaEINPROGRESS, "WSAEINPROGRESS"},
    {kWsaEALREADY, "WSAEALREADY"},
    {kWsaENOTSOCK, "WSAENOTSOCK"},
    {kWsaEDESTADDRREQ, "WSAEDESTADDRREQ"},
    {kWsaEMSGSIZE, "WSAEMSGSIZE"},
    {kWsaEPROTOTYPE, "WSAEPROTOTYPE"},
    {kWsaENOPROTOOPT, "WSAENOPROTOOPT"},
    {kWsaEPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {kWsaEOPNOTSUPP, "WSAEOPNOTSUPP"},
    {kWsaEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {kWsaEADDRINUSE, "WSAEADDRINUSE"},
    {kWsaEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {kWsaENETDOWN, "WSAENETDOWN"},
    {kWsaENETUNREACH, "WSAENETUNREACH"},
    {kWsaENETRESET, "WSAENETRESET"},
    {kWsaECONNABORTED, "WSAECONNABORTED"},
    {kWsaECONNRESET, "WSAECONNRESET"},
    {kWsaENOBUFS, "WSAENOBUFS"},
    {kWsaEISCONN, "WSAEISCONN"},
    {kWsaENOTCONN, "WSAENOTCONN"},
    {kWsaESHUTDOWN, "WSAESHUTDOWN"},
    {kWsaETIMEDOUT, "WSAETIMEDOUT"},
    {kWsaECONNREFUSED, "WSAECONNREFUSED"},
    {kWsaEHOSTDOWN, "WSAEHOSTDOWN"},
    {kWsaEHOSTUNREACH, "WSAEHOSTUNREACH"},
    {kWsaNOTINITIALISED, "WSANOTINITIALISED"},
    {kWsaHOST_NOT_FOUND, "WSAHOST_NOT_FOUND"},
    {kWsaTRY_AGAIN, "WSATRY_AGAIN"},
    {kWsaNO_RECOVERY, "WSANO_RECOVERY"},
    {kWsaNO_DATA, "WSANO_DATA"},
};

// Expects a failure from getaddrinfo. Zero and kLookupTimedOut would both fall into the default
// case, so Connect sorts them out first; EAI_NONAME ends there on purpose as host not found.
int WsaErrorFromGai(int rc) {
    switch (rc) {
        case EAI_AGAIN: return kWsaTRY_AGAIN;
        case EAI_FAIL: return kWsaNO_RECOVERY;
        case EAI_NODATA: return kWsaNO_DATA;
        case EAI_SYSTEM: return WsaErrorFromErrno(errno);
        default: return kWsaHOST_NOT_FOUND;
    }
}

// Not a getaddrinfo code (those are negative): the lookup was given up.
constexpr int kLookupTimedOut = 1;

// Rounds up, so that 0.4 ms left becomes a 1 ms poll and not a zero one that would report a
// timeout too early. A passed deadline gives 0, which makes poll check once without waiting;
// longer spans are cut to the largest int poll accepts.
int MillisecondsLeft(SteadyTime deadline) {
    if (deadline == SteadyTime::max()) return -1;  // poll without a limit
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(left.count());
}

// Stands in when no lookup function was set on the client; its signature is the one the lookup
// thread calls.
int SystemLookup(const std::string& host, const std::string& service, const addrinfo& hints, addrinfo** out) {
    return ::getaddrinfo(host.c_str(), service.c_str(), &hints, out);
}

// What the lookup thread and the waiting caller share. The thread keeps it
// alive; a caller that gave up leaves the result for the thread to release.
struct LookupState {
    // Guards all the fields below. rc and list mean something only once finished is true.
    std::mutex mu;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* list = nullptr;
};

}  // namespace

// Any event counts as ready, also POLLERR or POLLHUP, which poll reports unasked; the caller's
// next socket call then finds the actual error. After a signal the time left is worked out anew
// from the fixed end point, so repeated signals cannot stretch the wait.
int WaitForSocket(int fd, short events, SteadyTime until) {
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, MillisecondsLeft(until));
        if (rc > 0) return kWsaNoError;
        if (rc == 0) return kWsaETIMEDOUT;
        if (errno != EINTR) return WsaErrorFromErrno(errno);
    }
}

int WsaErrorFromErrno(int err) {
    if (err == 0) return kWsaNoError;
    if (err == EWOULDBLOCK) return kWsaEWOULDBLOCK;
    for (const auto& m : kErrnoMap)
        if (m.err == err) return m.wsa;
    // An errno without a row stays recognisable: 1 becomes 20001. WsaErrorName has no name for
    // such a code and returns "".
    return 20000 + err;
}

const char* WsaErrorName(int code) {
    for (const auto& n : kWsaNames)
        if (n.code == code) return n.name;
    return "";
}

// Splits "host", "host:port", "[v6]" or "[v6]:port". For "mail:995" the host is "mail" and the
// port 995. Each early return leaves before ok is set from the host, and a bad port still leaves
// the host and the default port filled in.
HostPort SplitHostPort(std::string_view field, uint16_t defaultPort) {
    HostPort r;
    std::string_view host = field;
    std::string_view port;
    bool hasPort = false;
    if (!field.empty() && field.front() == '[') {
        size_t close = field.find(']');
        if (close == std::string_view::npos) return r;
        host = field.substr(1, close - 1);
        std::string_view rest = field.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return r;
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        size_t colon = field.find(':');
        // Only a single colon separates a port. With two or more, as in "::1", the whole field is
        // taken as an IPv6 address and gets the default port.
        if (colon != std::string_view::npos && field.find(':', colon + 1) == std::string_view::npos) {
            host = field.substr(0, colon);
            port = field.substr(colon + 1);
            hasPort = true;
        }
    }
    r.host = std::string(host);
    r.port = defaultPort;
    if (hasPort) {
        // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before
        // the range check; "65536" passes here and is refused there. A colon with nothing after it
        // is refused too.
        if (port.empty() || port.size() > 5) return r;
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return r;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return r;
        r.port = static_cast<uint16_t>(value);
    }
    r.ok = !r.host.empty();
    return r;
}

TcpClient::~TcpClient() { Close(); }

// Drops any earlier connection first, so a client can be used again. The socket starts as IPv4;
// ConnectOne replaces it when an address is of another family.
bool TcpClient::Create() {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        lastError_ = WsaErrorFromErrno(errno);
        return false;
    }
    family_ = AF_INET;
    lastError_ = 0;
    return true;
}

void TcpClient::Close() {
    // The layer is shut down while the descriptor is still open, and only then is the socket
    // closed. Calling this again is harmless, as the layer is gone and fd_ is -1.
    if (layer_) {
        layer_->Shutdown();
        layer_.reset();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    family_ = 0;
}

// The end point for one operation: ms from now, or the overall deadline if that is nearer. With 3
// s left, a limit of 10000 gives the deadline and 1000 gives one second from now. Zero or a
// negative ms gives now, so a wait checks once and returns.
SteadyTime TcpClient::Within(int ms) const {
    SteadyTime now = std::chrono::steady_clock::now();
    if (deadline_ <= now) return deadline_;
    // Compared as durations, so that a far deadline cannot overflow.
    auto limit = std::chrono::milliseconds(ms > 0 ? ms : 0);
    return deadline_ - now < limit ? deadline_ : now + limit;
}

bool TcpClient::WaitUntil(short events, SteadyTime until) {
    int rc = WaitForSocket(fd_, events, until);
    if (rc != kWsaNoError) lastError_ = rc;
    return rc == kWsaNoError;  // ready, or an error that the next call reports
}

bool TcpClient::ConnectOne(const void* addr, unsigned addrLen, int family) {
    // The socket is kept only when its family fits the address; otherwise a new one with the same
    // flags takes its place.
    if (fd_ < 0 || family != family_) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError_ = WsaErrorFromErrno(errno);
            family_ = 0;
            return false;
        }
        family_ = family;
    }
    if (::connect(fd_, static_cast<const sockaddr*>(addr), addrLen) != 0) {
        // An interrupted connect goes on in the background just like one in progress, so both are
        // waited for and not called again.
        if (errno != EINPROGRESS && errno != EINTR) {
            lastError_ = WsaErrorFromErrno(errno);
            return false;
        }
        // Each address gets the full connect limit, within the deadline. Writable only means that
        // the attempt has ended, well or badly; SO_ERROR below tells which.
        if (!WaitUntil(POLLOUT, Within(limits_.connectMs))) return false;
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
        if (soError != 0) {
            lastError_ = WsaErrorFromErrno(soError);
            return false;
        }
    }
    // The dialogue is many small request-reply turns; without this a write that
    // follows another unanswered write can sit out the peer's delayed ACK.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    lastError_ = 0;
    return true;
}

int TcpClient::Lookup(const std::string& host, const std::string& service, addrinfo** list) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A numeric address is converted at once, with no name server to wait for.
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, list);
    // EAI_NONAME here means that the text is not a numeric address, so a real lookup follows.
    // Success and other failures are final.
    if (rc != EAI_NONAME) return rc;
    hints.ai_flags = AI_NUMERICSERV;

    // getaddrinfo has no time limit of its own: it runs on a thread of its
    // own, and the caller stops waiting at the connect limit.
    auto state = std::make_shared<LookupState>();
    NameLookup lookup = lookup_ ? lookup_ : NameLookup(SystemLookup);
    try {
        // Everything is captured by value and nothing through this, since the thread may outlive
        // both the call and the client.
        std::thread([state, lookup, host, service, hints] {
            addrinfo* found = nullptr;
            int code = lookup(host, service, hints, &found);
            std::lock_guard<std::mutex> g(state->mu);
            // Both flags change under the mutex, so exactly one side ends up owning the list: this
            // thread if the caller gave up, otherwise the caller.
            if (state->abandoned) {
                if (code == 0 && found) ::freeaddrinfo(found);
                return;
            }
            state->rc = code;
            state->list = code == 0 ? found : nullptr;
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return EAI_AGAIN;  // no thread to be had: as a name server that cannot answer now
    }
    std::unique_lock<std::mutex> lock(state->mu);
    // The predicate is checked once more at the time limit, so a result that arrives just then is
    // still taken. On success the list passes to Connect, which frees it.
    if (!state->done.wait_until(lock, Within(limits_.connectMs), [&] { return state->finished; })) {
        state->abandoned = true;
        return kLookupTimedOut;
    }
    *list = state->list;
    return state->rc;
}

bool TcpClient::Connect(const std::string& host, uint16_t port) {
    if (fd_ < 0) {
        lastError_ = kWsaENOTSOCK;
        return false;
    }
    addrinfo* list = nullptr;
    int rc = Lookup(host, std::to_string(port), &list);
    if (rc != 0) {
        lastError_ = rc == kLookupTimedOut ? kWsaETIMEDOUT : WsaErrorFromGai(rc);
        return false;
    }
    bool connected = false;
    // Addresses are tried in the order the lookup gave, and the last failure is the one reported.
    // When all fail, fd_ is -1 and Create is needed before another Connect.
    for (addrinfo* a = list; a && !connected; a = a->ai_next) {
        connected = ConnectOne(a->ai_addr, a->ai_addrlen, a->ai_family);
        if (!connected && fd_ >= 0) {
            // A failed non-blocking connect leaves the socket unusable for the next try.
            int keep = lastError_;
            ::close(fd_);
            fd_ = -1;
            family_ = 0;
            lastError_ = keep;
        }
    }
    ::freeaddrinfo(list);
    return connected;
}

// Returns the number of bytes taken, which can be less than size. If 600 of 1000 bytes went out
// before the limit, it returns 600 and lastError_ holds the timeout; -1 means that nothing was
// sent.
long TcpClient::Send(const void* data, size_t size) {
    if (fd_ < 0) {
        lastError_ = kWsaENOTSOCK;
        return -1;
    }
    // Set once for the whole call, so many small partial writes share one limit.
    SteadyTime until = Within(limits_.sendMs);
    if (layer_) {
        int error = kWsaNoError;
        long n = layer_->Send(data, size, until, error);
        if (error != kWsaNoError) lastError_ = error;
        return n;
    }
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE could
        // end the process.
        ssize_t n = ::send(fd_, p + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitUntil(POLLOUT, until)) continue;
        } else {
            lastError_ = WsaErrorFromErrno(n < 0 ? errno : EPIPE);
        }
        break;
    }
    if (done == 0 && size > 0) return -1;
    return static_cast<long>(done);
}

long TcpClient::Receive(void* data, size_t size) { return Receive(data, size, Within(limits_.receiveMs)); }

// Returns as soon as some bytes are there, without filling the buffer; 0 means that the peer has
// closed its side.
long TcpClient::Receive(void* data, size_t size, SteadyTime until) {
    if (fd_ < 0) {
        lastError_ = kWsaENOTSOCK;
        return -1;
    }
    if (until > deadline_) until = deadline_;
    if (layer_) {
        int error = kWsaNoError;
        long n = layer_->Receive(data, size, until, error);
        if (n < 0) lastError_ = error;
        return n;
    }
    for (;;) {
        // Reads before waiting, so data that has already arrived is delivered even when the time
        // is up.
        ssize_t n = ::recv(fd_, data, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError_ = WsaErrorFromErrno(errno);
            return -1;
        }
        if (!WaitUntil(POLLIN, until)) return -1;
    }
}

}  // namespace platform
