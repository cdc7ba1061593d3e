// One running copy of a program per data folder, reachable by the same user only.
//
// The running copy holds an flock() on a lock file; the kernel drops it when
// the process ends in any way, so a crashed copy never blocks the next start.
// Beside the lock file a local (Unix) socket takes the command lines of later
// starts. Both live in a folder only the user can enter: $XDG_RUNTIME_DIR, or
// else a folder of the user's own under the cache folder, made with mode
// 0700. Either is checked with lstat() for owner, mode and kind before use;
// a shared place such as /tmp, where another user could make the name first,
// is never used. The names come from a hash of the data folder's canonical
// path (the same before and after the folder is made), so every data folder
// has its own pair.
//
// Core side, free of Qt: the paths, the lock, the client and the wire format.
// The listening side is the program's (it needs an event loop).
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether path is a real folder (not a link) owned by uid that nobody else may
// enter or change (no group or other bits). Fills *error with the reason when not.
bool IsPrivateFolder(const std::string& path, uid_t uid, std::string* error);

// The user's own folder for the lock and the socket where the runtime folder
// cannot be used: <cacheHome>/<prefix>-instance/ when cacheHome is absolute,
// else <home>/.cache/<prefix>-instance/ when home is absolute; "" otherwise.
std::string UserInstanceFolder(const std::string& cacheHome, const std::string& home,
                               const std::string& prefix);

// Makes path (and every missing folder on the way, mode 0700) unless it is
// there, then checks it as IsPrivateFolder does. A folder of uid's own that
// others may enter is closed to them first (it is checked through the opened
// folder, so a swap for a link on the way is not followed); a link, a file or
// a folder of another user is refused. Fills *error when it cannot be used.
bool MakePrivateFolder(const std::string& path, uid_t uid, std::string* error);

// The folder for the lock and the socket, ending with '/': runtimeDir (the
// value of $XDG_RUNTIME_DIR, may be empty) when it is absolute and private,
// else ownFolder (see UserInstanceFolder) through MakePrivateFolder.
// "" with *error set when neither can be used.
std::string PrivateRuntimeFolder(const std::string& runtimeDir, const std::string& ownFolder, uid_t uid,
                                 std::string* error);

// The folder as realpath() gives it, with a trailing '/'. Of a folder that
// is not there yet, the deepest part that is there is resolved and the rest
// is added with "." and ".." and repeated slashes taken out, which is what
// realpath() gives once the folder is made.
std::string CanonicalFolder(const std::string& folder);

// 16 lower-case hex digits (64-bit FNV-1a) naming a data folder.
std::string FolderKey(const std::string& canonicalFolder);

struct InstancePaths {
    std::string lock;    // <runtime>/<prefix>-<key>.lock
    std::string socket;  // <runtime>/<prefix>-<key>.sock
};
InstancePaths InstancePathsFor(const std::string& runtimeFolder, const std::string& prefix,
                               const std::string& dataFolder);

// Longest path a local socket address holds (without the terminating NUL).
size_t MaxSocketPathLength();

// A path to bind or connect the socket at socketPath by: the path itself when
// it fits a socket address, else /proc/self/fd/<n>/<name> through a
// descriptor of its folder that stays open for the life of the process.
// "" when neither fits or the folder cannot be opened.
std::string SocketAddressPath(const std::string& socketPath);

// An exclusive flock() on a file, held until destruction or Release().
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    ~InstanceLock() { Release(); }

    enum class Result { Acquired, Busy, Failed };
    // Opens (creating, 0600, close-on-exec) and tries to lock the file without
    // waiting. Busy: another process holds it. Failed: *err holds errno.
    Result TryAcquire(const std::string& path, int* err = nullptr);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// Whether the peer of a connected local socket runs as this process's user.
bool PeerIsSameUser(int fd);

// Wire format. A request is "CHIMKO-ARGS <n>\n" and then n arguments, each
// followed by a NUL byte. A reply is "<exit code>\n" followed by the text to
// print; the replying side closes the connection after it.
std::string EncodeRequest(const std::vector<std::string>& args);
enum class DecodeState { Incomplete, Complete, Invalid };
// Decodes what has arrived so far. Requests over kMaxRequestBytes or with more
// than kMaxRequestArgs arguments are Invalid.
DecodeState DecodeRequest(std::string_view data, std::vector<std::string>* args);
inline constexpr size_t kMaxRequestBytes = 64 * 1024;
inline constexpr size_t kMaxRequestArgs = 64;
std::string EncodeReply(int exitCode, std::string_view text);
// False when data is not a whole reply.
bool DecodeReply(std::string_view data, int* exitCode, std::string* text);

// What a start found.
struct InstanceClaim {
    enum class Role {
        Primary,    // this process holds the lock: it is the running copy now
        Forwarded,  // the running copy took the request and replied
        Busy,       // another process holds the lock but took no request in time
        Failed,     // the lock file cannot be used; error says why
    };
    Role role = Role::Failed;
    InstanceLock lock;  // held when Primary
    int exitCode = 0;   // the reply's exit code when Forwarded
    std::string text;   // the reply's text when Forwarded
    std::string error;
};

// Takes the lock, or hands the request to the copy that holds it. While the
// holder has no socket yet (it is starting), its queue of connections is full
// or it goes away mid-way, tries again. Connecting, sending and waiting for
// the reply share one deadline of deadlineMs: a holder that is stopped or
// hangs gives Busy then, never a longer wait.
InstanceClaim ClaimOrForward(const InstancePaths& paths, const std::vector<std::string>& args,
                             int deadlineMs);

// Waits until nobody holds the lock file (then returns true, without keeping
// the lock), at most waitMs.
bool WaitUntilUnlocked(const std::string& lockPath, int waitMs);

}  // namespace platform
