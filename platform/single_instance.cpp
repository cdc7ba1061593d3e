/*
 * Decides whether a start becomes the running copy or hands its arguments to the one already
 * there. The path helpers choose a private folder and name a lock file and a socket after the data
 * folder; ClaimOrForward then tries the lock and the socket in turn until one of them settles the
 * matter or its deadline passes. The socket is non-blocking and each wait on it goes through
 * poll() with the time left, so a silent peer cannot hold a start for longer. Requests and replies
 * are plain text heads followed by raw bytes, with an encoder and a decoder for each.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll() takes a negative timeout as a wait without end.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// An empty path becomes the root, so callers for whom empty means "none" test for it first.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// NobodyListens also stands for a path that is too long and for any connect error but a full
// queue.
enum class Connect { Connected, NobodyListens, Full };

// A connected, close-on-exec, non-blocking stream socket to path in *fd.
// Full: the listener's queue of connections is full (it does not accept, as
// when it is stopped); a later try may get through.
Connect ConnectTo(const std::string& path, int* fd) {
    *fd = -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Refusing an equal length too leaves at least one zero byte of addr behind the path to end
    // it.
    if (path.size() >= sizeof(addr.sun_path)) return Connect::NobodyListens;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return Connect::NobodyListens;
    int rc;
    do {
        rc = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Kept before close(), which may change errno. A non-blocking connect to a local socket
        // reports a full queue as EAGAIN.
        const int e = errno;
        ::close(s);
        return e == EAGAIN ? Connect::Full : Connect::NobodyListens;
    }
    *fd = s;
    return Connect::Connected;
}

bool SendAll(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error; a SIGPIPE would by
        // default end the process. A partial send is normal, and the rest goes out in the next
        // round.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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
        const ssize_t n = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // The reply carries no length, so the peer's close is what marks it as whole.
        if (n == 0) return true;
        out->append(buf, static_cast<size_t>(n));
        // Bounds the memory a peer that keeps sending can take up; the deadline alone would not.
        if (out->size() > 16 * 1024 * 1024) return false;
    }
}

}  // namespace

// Pass path without a trailing slash: with one, lstat() follows a link and reports on its target.
// Both callers here strip it first.
bool IsPrivateFolder(const std::string& path, uid_t uid, std::string* error) {
    struct stat st {};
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
    // Any group or other bit is enough to refuse: 0750 & 077 leaves 050, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        if (error) *error = path + ": others may enter it";
        return false;
    }
    return true;
}

// A relative value is passed over, not resolved. With cacheHome empty, home "/home/u" and prefix
// "app" the result is "/home/u/.cache/app-instance/".
std::string UserInstanceFolder(const std::string& cacheHome, const std::string& home,
                               const std::string& prefix) {
    std::string base;
    if (!cacheHome.empty() && cacheHome[0] == '/') {
        base = cacheHome;
    } else if (!home.empty() && home[0] == '/') {
        base = WithSlash(home) + ".cache";
    } else {
        return "";
    }
    return WithSlash(base) + prefix + "-instance/";
}

bool MakePrivateFolder(const std::string& path, uid_t uid, std::string* error) {
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || dir[0] != '/') {
        if (error) *error = path + ": not an absolute path";
        return false;
    }
    // Each missing folder on the way, closed to others.
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
        ::mkdir(dir.substr(0, slash).c_str(), 0700);
    }
    // The results of the calls above go unread: a parent that exists fails with EEXIST, and a real
    // failure shows up here. EEXIST says nothing about the kind of entry, which the open below
    // finds out.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = dir + ": " + std::strerror(errno);
        return false;
    }
    // The folder itself, never through a link: O_NOFOLLOW refuses one.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = dir + ": " +
                     (errno == ELOOP || errno == ENOTDIR ? std::string("not a folder")
                                                         : std::string(std::strerror(errno)));
        }
        return false;
    }
    struct stat st {};
    // A folder of another user is left as it is, and IsPrivateFolder below supplies the reason.
    // fstat() and fchmod() act on the same descriptor, so the mode changed is that of the folder
    // examined.
    const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    // Ours, but open to others (made under another umask): closed now.
    if (own && (st.st_mode & 077) != 0) ::fchmod(fd, 0700);
    ::close(fd);
    return IsPrivateFolder(dir, uid, error);
}

std::string PrivateRuntimeFolder(const std::string& runtimeDir, const std::string& ownFolder, uid_t uid,
                                 std::string* error) {
    if (!runtimeDir.empty() && runtimeDir[0] == '/') {
        std::string dir = runtimeDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // The reason is dropped because the user's own folder may still do. Unlike that one, the
        // runtime folder is neither made nor has its mode changed here.
        if (IsPrivateFolder(dir, uid, nullptr)) return WithSlash(dir);
    }
    if (ownFolder.empty()) {
        if (error) *error = "no private folder for the lock (no runtime folder and no home)";
        return "";
    }
    if (!MakePrivateFolder(ownFolder, uid, error)) return "";
    return WithSlash(ownFolder);
}

// With only "/data" in place, "/data/new/../x/./y" splits into six parts, of which the first
// resolves. In the rest ".." takes "new" away again and "." is skipped, giving "/data/x/y/".
std::string CanonicalFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved)) return WithSlash(resolved);
    // Not there (yet): resolve the deepest folder on the way that is, then
    // add the rest as realpath() will see it once it is made.
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos) slash = folder.size();
        if (slash > from) parts.push_back(folder.substr(from, slash - from));
        from = slash + 1;
    }
    std::string base = folder.starts_with('/') ? "/" : "";
    size_t resolvedParts = 0;
    // Goes from the longest prefix to the shortest, so the first one that resolves is the deepest.
    for (size_t n = parts.size(); n > 0; --n) {
        std::string prefix = base;
        for (size_t i = 0; i < n; ++i) prefix += parts[i] + (i + 1 < n ? "/" : "");
        if (::realpath(prefix.c_str(), resolved)) {
            base = resolved;
            resolvedParts = n;
            break;
        }
    }
    if (resolvedParts == 0 && !folder.starts_with('/')) return WithSlash(folder);
    std::vector<std::string> tail;
    for (size_t i = resolvedParts; i < parts.size(); ++i) {
        if (parts[i] == ".") continue;
        if (parts[i] == "..") {
            // Past the resolved part it names a folder made here, never a link.
            if (!tail.empty()) {
                tail.pop_back();
            } else if (base.size() > 1) {
                // The rest has nothing left to take back, so ".." climbs out of the resolved base,
                // which holds no links. "/a/b" is cut to "/a", and "/a" to "/", as the length
                // stays at least 1.
                base.resize(std::max<size_t>(base.rfind('/'), 1));
            }
            continue;
        }
        tail.push_back(parts[i]);
    }
    std::string out = WithSlash(base);
    for (const std::string& part : tail) out += part + "/";
    return out;
}

// Every start has to compute the same key, or two copies on one folder would not meet: a change
// here renames the lock and the socket. The bytes are read unsigned, since sign extension would
// alter the hash for those above 0x7F, and the product wraps at 64 bits.
std::string FolderKey(const std::string& canonicalFolder) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char c : canonicalFolder) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, lowest four bits first, so leading zeros stay and the key keeps its
    // length.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = kHex[h & 0xF];
    return out;
}

// The key is taken from the canonical form, so "/data", "/data/" and "/data/." lead to the same
// pair.
InstancePaths InstancePathsFor(const std::string& runtimeFolder, const std::string& prefix,
                               const std::string& dataFolder) {
    const std::string base = WithSlash(runtimeFolder) + prefix + "-" + FolderKey(CanonicalFolder(dataFolder));
    return {base + ".lock", base + ".sock"};
}

// On Linux sun_path has 108 bytes, which leaves 107.
size_t MaxSocketPathLength() { return sizeof(sockaddr_un{}.sun_path) - 1; }

// For a long path ending in "/app.sock" and descriptor 5 this gives "/proc/self/fd/5/app.sock",
// which has a meaning in this process alone. Each such call that succeeds keeps one more
// descriptor open, so keep the result instead of asking again.
std::string SocketAddressPath(const std::string& socketPath) {
    if (socketPath.size() <= MaxSocketPathLength()) return socketPath;
    const size_t slash = socketPath.rfind('/');
    if (slash == std::string::npos) return "";
    const std::string folder = socketPath.substr(0, slash + 1);
    // Kept open: the path through it names the folder as long as the process runs.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string path = "/proc/self/fd/" + std::to_string(fd) + socketPath.substr(slash);
    if (path.size() > MaxSocketPathLength()) {
        ::close(fd);
        return "";
    }
    return path;
}

// Drops the lock held so far, then leaves other with -1 so that the descriptor is closed once.
// Without the self check, a move to itself would release the lock.
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::Result InstanceLock::TryAcquire(const std::string& path, int* err) {
    // A flock() belongs to the opened file, so a second open of the same path would find this
    // object's own lock and report Busy. The old lock is gone even if the new attempt fails.
    Release();
    // O_NONBLOCK: a pipe put in the file's place must not hold the start.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        if (err) *err = errno;
        return Result::Failed;
    }
    struct stat st {};
    // O_NONBLOCK lets the open of a pipe succeed, so the kind is checked here; EINVAL also stands
    // for a failed fstat().
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (err) *err = EINVAL;
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        // Busy leaves *err untouched.
        if (e == EWOULDBLOCK) return Result::Busy;
        if (err) *err = e;
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

// The lock file stays on disk: if it were deleted, one process could hold the old file while
// another locks a new one of the same name.
void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
    fd_ = -1;
}

// A peer whose credentials cannot be read counts as another user.
bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

// The arguments "-a" and "" become "CHIMKO-ARGS 2", a newline, "-a", NUL, NUL: the terminator
// keeps an empty argument. An argument must not contain a NUL itself. The limits are applied by
// DecodeRequest, not here.
std::string EncodeRequest(const std::vector<std::string>& args) {
    std::string out = "CHIMKO-ARGS " + std::to_string(args.size()) + "\n";
    for (const std::string& a : args) {
        out += a;
        out += '\0';
    }
    return out;
}

// Keeps no state: pass everything received so far, from the first byte, each time more arrives.
// *args is written on Complete alone.
DecodeState DecodeRequest(std::string_view data, std::vector<std::string>* args) {
    static constexpr std::string_view kHead = "CHIMKO-ARGS ";
    if (data.size() > kMaxRequestBytes) return DecodeState::Invalid;
    // Compares as much of the head as has arrived, so "CHIM" is Incomplete but "CHX" is Invalid at
    // once.
    const size_t headLen = std::min(data.size(), kHead.size());
    if (data.substr(0, headLen) != kHead.substr(0, headLen)) return DecodeState::Invalid;
    const size_t nl = data.find('\n');
    if (nl == std::string_view::npos) {
        // The count has at most a few digits.
        return data.size() > kHead.size() + 4 ? DecodeState::Invalid : DecodeState::Incomplete;
    }
    // The head matched and has no newline in it, so nl is at least kHead.size() and the
    // subtraction cannot wrap.
    const std::string_view digits = data.substr(kHead.size(), nl - kHead.size());
    // Four digits keep count at 9999 or less, so it cannot overflow before the limit is checked.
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
    // Bytes after the last argument make the request Invalid; with a count of 0 it must end at the
    // newline.
    if (pos != data.size()) return DecodeState::Invalid;
    if (args) *args = std::move(out);
    return DecodeState::Complete;
}

// exitCode has to lie in 0 to 9999, because DecodeReply refuses a minus sign or a fifth digit. The
// text may contain newlines, as the first one ends the code.
std::string EncodeReply(int exitCode, std::string_view text) {
    std::string out = std::to_string(exitCode) + "\n";
    out += text;
    return out;
}

// "3", a newline and "ok" give nl = 1, code 3 and text "ok". The outputs are written after the
// whole code has been checked.
bool DecodeReply(std::string_view data, int* exitCode, std::string* text) {
    const size_t nl = data.find('\n');
    if (nl == std::string_view::npos || nl == 0 || nl > 4) return false;
    int code = 0;
    for (size_t i = 0; i < nl; ++i) {
        if (data[i] < '0' || data[i] > '9') return false;
        code = code * 10 + (data[i] - '0');
    }
    if (exitCode) *exitCode = code;
    if (text) text->assign(data.substr(nl + 1));
    return true;
}

// paths.socket must fit a socket address: a longer one looks like NobodyListens in every round
// until the deadline.
InstanceClaim ClaimOrForward(const InstancePaths& paths, const std::vector<std::string>& args,
                             int deadlineMs) {
    InstanceClaim claim;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    const std::string request = EncodeRequest(args);
    std::string lastTry = "the running copy does not answer";
    for (;;) {
        int err = 0;
        // The lock comes first in each round, so that when the holder ends, this process takes its
        // place.
        switch (claim.lock.TryAcquire(paths.lock, &err)) {
            case InstanceLock::Result::Acquired: claim.role = InstanceClaim::Role::Primary; return claim;
            case InstanceLock::Result::Failed:
                // role is still Failed from its initializer.
                claim.error = paths.lock + ": " + std::strerror(err);
                return claim;
            case InstanceLock::Result::Busy: break;
        }
        int fd = -1;
        switch (ConnectTo(paths.socket, &fd)) {
            case Connect::Full: lastTry = "the running copy takes no connections"; break;
            case Connect::NobodyListens: lastTry = "the running copy does not listen"; break;
            case Connect::Connected: {
                // The folder is the user's own; the check also covers a socket
                // somebody else managed to bind there.
                if (!PeerIsSameUser(fd)) {
                    ::close(fd);
                    // Waiting would not change the owner, so this returns at once, before any
                    // argument is sent.
                    claim.role = InstanceClaim::Role::Busy;
                    claim.error = paths.socket + ": the running copy belongs to another user";
                    return claim;
                }
                std::string reply;
                const bool done = SendAll(fd, request, deadline) && ReadToEnd(fd, &reply, deadline);
                ::close(fd);
                // A reply that does not decode counts as none, and the next round sends the
                // request anew.
                if (done && DecodeReply(reply, &claim.exitCode, &claim.text)) {
                    claim.role = InstanceClaim::Role::Forwarded;
                    return claim;
                }
                // Closed without a reply: it is ending. Try again.
                lastTry = "the running copy did not reply";
                break;
            }
        }
        // Tested after the attempt, so even a deadlineMs of 0 gives one full round.
        if (MsLeft(deadline) == 0) {
            claim.role = InstanceClaim::Role::Busy;
            claim.error = lastTry;
            return claim;
        }
        // Cut to the time left, so that the pause does not run past the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, MsLeft(deadline))));
    }
}

bool WaitUntilUnlocked(const std::string& lockPath, int waitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Made anew in each round: its destructor drops a lock just taken, before the function
        // returns or sleeps. The probe creates the file if it is absent, and a file that cannot be
        // used counts as unlocked.
        InstanceLock probe;
        if (probe.TryAcquire(lockPath) != InstanceLock::Result::Busy) return true;
        if (MsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace platform
