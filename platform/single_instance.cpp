/*
 * Lets one copy of the program run per data folder and hands the arguments of a further copy to
 * it. A key made from the folder names a lock file and a socket; whoever holds the lock is the
 * primary, and the socket is only the way to reach it. ClaimOrForward tries the lock, then
 * connects, checks the peer's user, sends the request and reads the reply until the other side
 * closes. The encoding and decoding functions are two ends of one format and must change together.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit. Less than a whole millisecond
// counts as 0.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A connected, close-on-exec stream socket to path; -1 when nobody listens.
int ConnectTo(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte of the zeroed sun_path stays free for the terminator, the same limit that
    // MaxSocketPathLength() gives.
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0) return false;
        // send may take only part of the data; the rest goes out in the next round. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Reads until the peer closes; false on a timeout or an error.
bool ReadToEnd(int fd, std::string* out, Clock::time_point deadline) {
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // The reply carries no length, so the peer's close is its end mark.
        if (n == 0) return true;
        out->append(buf, static_cast<size_t>(n));
        if (out->size() > 16 * 1024 * 1024) return false;
    }
}

}  // namespace

bool IsPrivateFolder(const std::string& path, uid_t uid, std::string* error) {
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link to a folder is refused as not a folder.
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": not a folder";
        return false;
    }
    if (st.st_uid != uid) {
        if (error) *error = path + ": owned by another user";
        return false;
    }
    // Any right for group or others refuses the folder: 0700 & 077 is 0, 0750 & 077 is 050.
    if ((st.st_mode & 077) != 0) {
        if (error) *error = path + ": others may enter it";
        return false;
    }
    return true;
}

std::string PrivateRuntimeFolder(const std::string& runtimeDir, const std::string& tmpRoot,
                                 const std::string& prefix, uid_t uid, std::string* error) {
    if (!runtimeDir.empty() && runtimeDir[0] == '/') {
        // With a slash at the end lstat would follow a symbolic link, so the slashes go before the
        // check; "/" itself stays.
        std::string dir = runtimeDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // No error is passed on, since a refusal here only leads to the folder under tmpRoot.
        if (IsPrivateFolder(dir, uid, nullptr)) return WithSlash(dir);
    }
    // For example "/tmp", prefix "app" and uid 1000 give "/tmp/app-1000".
    const std::string dir = WithSlash(tmpRoot) + prefix + "-" + std::to_string(uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = dir + ": " + std::strerror(errno);
        return "";
    }
    // A folder that was there already (perhaps made by someone else) is used
    // only when it is ours and closed to others.
    if (!IsPrivateFolder(dir, uid, error)) return "";
    return WithSlash(dir);
}

std::string CanonicalFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    // Links and ".." are resolved so that different spellings of one folder get the same key. If
    // that fails, as for a missing folder, the spelling given is used.
    if (::realpath(folder.c_str(), resolved)) return WithSlash(resolved);
    return WithSlash(folder);
}

std::string FolderKey(const std::string& canonicalFolder) {
    // A 64-bit FNV-1a hash. Copies of the program must compute the same key, or they would lock
    // different files and each become primary.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char c : canonicalFolder) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the last digit to the first, so leading zeros stay and the key always has 16
    // characters.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = kHex[h & 0xF];
    return out;
}

InstancePaths InstancePathsFor(const std::string& runtimeFolder, const std::string& prefix,
                               const std::string& dataFolder) {
    const std::string base = WithSlash(runtimeFolder) + prefix + "-" + FolderKey(CanonicalFolder(dataFolder));
    return {base + ".lock", base + ".sock"};
}

size_t MaxSocketPathLength() { return sizeof(sockaddr_un{}.sun_path) - 1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    // Without this test a self-assignment would release the lock and lose it.
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::Result InstanceLock::TryAcquire(const std::string& path, int* err) {
    // flock conflicts between two opens even within one process, so a lock this object already
    // holds on the path would make the new attempt Busy. It is given up even if the attempt then
    // fails.
    Release();
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // it held after this process ends. O_NOFOLLOW makes a symbolic link at this path fail to open.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (err) *err = errno;
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close may change errno.
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::Busy;
        if (err) *err = e;
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
    // The file stays on disk: the lock on it, not its existence, shows that a copy is running.
    fd_ = -1;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

std::string EncodeRequest(const std::vector<std::string>& args) {
    // {"a", "b c"} becomes "CHIMKO-ARGS 2\n", then a, NUL, b c, NUL. An argument must not contain
    // a NUL, which would end it early.
    std::string out = "CHIMKO-ARGS " + std::to_string(args.size()) + "\n";
    for (const std::string& a : args) {
        out += a;
        out += '\0';
    }
    return out;
}

// Takes everything received so far: Incomplete asks for more bytes, Invalid means that more cannot
// help. args is written only on Complete.
DecodeState DecodeRequest(std::string_view data, std::vector<std::string>* args) {
    static constexpr std::string_view kHead = "CHIMKO-ARGS ";
    if (data.size() > kMaxRequestBytes) return DecodeState::Invalid;
    // Only the part that has arrived is compared, so a beginning such as "CHIM" is Incomplete and
    // not Invalid.
    const size_t headLen = std::min(data.size(), kHead.size());
    if (data.substr(0, headLen) != kHead.substr(0, headLen)) return DecodeState::Invalid;
    const size_t nl = data.find('\n');
    if (nl == std::string_view::npos) {
        // The count has at most a few digits.
        return data.size() > kHead.size() + 4 ? DecodeState::Invalid : DecodeState::Incomplete;
    }
    // A newline was found and the head contains none, so the data is longer than the head here.
    const std::string_view digits = data.substr(kHead.size(), nl - kHead.size());
    if (digits.empty() || digits.size() > 4) return DecodeState::Invalid;
    size_t count = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return DecodeState::Invalid;
        count = count * 10 + static_cast<size_t>(c - '0');
    }
    if (count > kMaxRequestArgs) return DecodeState::Invalid;
    std::vector<std::string> out;
    size_t pos = nl + 1;
    while (out.size() < count) {
        const size_t end = data.find('\0', pos);
        if (end == std::string_view::npos) return DecodeState::Incomplete;
        out.emplace_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    // Bytes after the last counted argument spoil the request. A count of 0 is complete right
    // after the newline.
    if (pos != data.size()) return DecodeState::Invalid;
    if (args) *args = std::move(out);
    return DecodeState::Complete;
}

// exitCode has to be 0 to 9999, since DecodeReply accepts one to four digits and no sign.
std::string EncodeReply(int exitCode, std::string_view text) {
    std::string out = std::to_string(exitCode) + "\n";
    out += text;
    return out;
}

bool DecodeReply(std::string_view data, int* exitCode, std::string* text) {
    const size_t nl = data.find('\n');
    if (nl == std::string_view::npos || nl == 0 || nl > 4) return false;
    int code = 0;
    for (size_t i = 0; i < nl; ++i) {
        if (data[i] < '0' || data[i] > '9') return false;
        code = code * 10 + (data[i] - '0');
    }
    // The outputs are written only after the whole number has passed, so a refused reply leaves
    // them untouched.
    if (exitCode) *exitCode = code;
    if (text) text->assign(data.substr(nl + 1));
    return true;
}

InstanceClaim ClaimOrForward(const InstancePaths& paths, const std::vector<std::string>& args, int waitMs,
                             int replyWaitMs) {
    InstanceClaim claim;
    // waitMs limits the attempts to get the lock or a connection; replyWaitMs starts anew with
    // each connection.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    const std::string request = EncodeRequest(args);
    for (;;) {
        int err = 0;
        switch (claim.lock.TryAcquire(paths.lock, &err)) {
            case InstanceLock::Result::Acquired: claim.role = InstanceClaim::Role::Primary; return claim;
            case InstanceLock::Result::Failed:
                claim.error = paths.lock + ": " + std::strerror(err);
                return claim;
            case InstanceLock::Result::Busy: break;
        }
        // The holder of the lock may not listen yet or may be ending; without a connection the
        // loop goes round again.
        const int fd = ConnectTo(paths.socket);
        if (fd >= 0) {
            // The folder is the user's own; the check also covers a socket
            // somebody else managed to bind there.
            if (!PeerIsSameUser(fd)) {
                ::close(fd);
                claim.role = InstanceClaim::Role::Busy;
                claim.error = paths.socket + ": the running copy belongs to another user";
                return claim;
            }
            const Clock::time_point replyDeadline = Clock::now() + std::chrono::milliseconds(replyWaitMs);
            std::string reply;
            // The sending side is not shut down, so the receiver has to tell the end of the
            // request from its count.
            const bool done = SendAll(fd, request, replyDeadline) && ReadToEnd(fd, &reply, replyDeadline);
            ::close(fd);
            if (done && DecodeReply(reply, &claim.exitCode, &claim.text)) {
                claim.role = InstanceClaim::Role::Forwarded;
                return claim;
            }
            // A reply that ran out of time ends the attempt as Busy; a connection closed early or
            // an unreadable reply leads to a new round, which sends the request again.
            if (!done && MsLeft(replyDeadline) == 0) {
                claim.role = InstanceClaim::Role::Busy;
                claim.error = "the running copy did not reply";
                return claim;
            }
            // Closed without a reply: it is ending. Try again.
        }
        // Checked after the attempt, so a waitMs of 0 still tries once.
        if (MsLeft(deadline) == 0) {
            claim.role = InstanceClaim::Role::Busy;
            claim.error = "the running copy does not answer";
            return claim;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WaitUntilUnlocked(const std::string& lockPath, int waitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        InstanceLock probe;
        // Anything but Busy ends the wait, so true also covers a lock file that cannot be opened.
        // The probe is local: the lock is not kept for the caller.
        if (probe.TryAcquire(lockPath) != InstanceLock::Result::Busy) return true;
        if (MsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace platform
