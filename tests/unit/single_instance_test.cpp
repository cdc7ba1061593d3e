// The per-user folder of the lock and the socket (owner and mode checks, the
// user's own fallback folder), names per data folder (also one not made yet),
// long folders, the lock, the wire format, and the hand-over to a listener
// that replies, goes away, never listens or never answers.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

using platform::DecodeState;
using platform::InstanceClaim;
using platform::InstanceLock;

namespace {

// Checks, with real folders, sockets and file locks under a temporary folder, how a start of the
// program finds a copy that already serves the same data folder and hands its arguments over. The
// tests follow the chain: a private folder is chosen, lock and socket names are derived from the
// data folder, the lock decides who is first, and ClaimOrForward joins these with the wire format.
// A start that gets the lock becomes Primary; a later one sends its request over the socket and
// takes exit code and text from the reply. Tests that play the holder therefore take the lock
// before they call ClaimOrForward.
TEST(PrivateFolder, OnlyAnOwnFolderClosedToOthersCounts) {
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "open").c_str(), 0755), 0);
    // mkdir applies the umask to its mode, so chmod sets the exact bits. Under a umask of 077 the
    // folder would otherwise end up as 0700 and count as private.
    ASSERT_EQ(::chmod((tmp / "open").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmp / "group").c_str(), 0700), 0);
    // 0710 gives the group nothing but search permission; that single bit is enough for a refusal.
    ASSERT_EQ(::chmod((tmp / "group").c_str(), 0710), 0);
    ASSERT_EQ(::mkdir((tmp / "closed").c_str(), 0700), 0);
    // The link leads to a folder that passes by itself, so the refusal expected below concerns the
    // link and shows that it is not followed.
    ASSERT_EQ(::symlink((tmp / "closed").c_str(), (tmp / "link").c_str()), 0);
    tmp.Write("file", "x");
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"closed", true}, {"open", false}, {"group", false},
                 {"link", false},  {"file", false}, {"missing", false}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(platform::IsPrivateFolder(tmp / c.name, ::geteuid(), &why), c.ok) << c.name;
        // The reason must be filled exactly when the folder is refused. The string is new for each
        // case, so no earlier reason can leak in.
        EXPECT_EQ(why.empty(), c.ok) << c.name << ": " << why;
    }
    // The same folder passed above, so the other uid alone causes this refusal. A caller that
    // wants no reason may pass nullptr.
    EXPECT_FALSE(platform::IsPrivateFolder(tmp / "closed", ::geteuid() + 1, nullptr));
}

// An absolute cache folder wins, then .cache under an absolute home; with neither, the result is
// empty. A slash at the end makes no difference: "/c" and "/c/" both give "/c/p-instance/".
TEST(PrivateFolder, OwnFolderUnderTheCacheFolderOrTheHome) {
    const struct {
        const char* cache;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/c", "/h", "/c/p-instance/"},
        {"/c/", "/h", "/c/p-instance/"},
        {"", "/h", "/h/.cache/p-instance/"},
        {"relative", "/h/", "/h/.cache/p-instance/"},
        {"", "relative", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::UserInstanceFolder(c.cache, c.home, "p"), c.folder) << c.cache << " " << c.home;
}

TEST(PrivateFolder, RuntimeFolderWhenPrivateElseTheUsersOwnFolder) {
    TempDir tmp;
    const uid_t uid = ::geteuid();
    ASSERT_EQ(::mkdir((tmp / "run").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "shared").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((tmp / "shared").c_str(), 0777), 0);
    // Neither cache nor deeper exists yet, so the first fall-back has to create three levels.
    const std::string own = tmp / "cache/deeper/p-instance/";
    std::string why;
    // The runtime folder goes in without a slash at the end and comes back with one, so names can
    // be appended directly.
    EXPECT_EQ(platform::PrivateRuntimeFolder(tmp / "run", own, uid, &why), tmp / "run/");

    // Missing, relative or open to others: the own folder, made with the
    // folders on the way, all closed to others.
    for (const std::string& runtime : {std::string(), std::string("relative/run"), tmp / "shared"}) {
        // The first pass creates the folder; the later two find it there and have to accept it as
        // it is.
        EXPECT_EQ(platform::PrivateRuntimeFolder(runtime, own, uid, &why), own) << runtime << ": " << why;
        for (const std::string& made : {tmp / "cache", tmp / "cache/deeper", own}) {
            struct stat st {};
            ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
            // The mask removes the file type bits, which st_mode also carries for a folder.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
        }
    }
    // The own folder, opened to others by someone's umask, is closed again.
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    // A runtime folder that is too open is passed over, but the user's own folder is tightened and
    // used, because its owner is right and just the mode is wrong.
    EXPECT_EQ(platform::PrivateRuntimeFolder("", own, uid, &why), own) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Earlier calls may have left a reason in the string; cleared, it shows that the next call
    // wrote one.
    why.clear();
    EXPECT_EQ(platform::PrivateRuntimeFolder("", "", uid, &why), "");
    EXPECT_FALSE(why.empty());
}

// Each entry stands where the own folder would be. The call has to return an empty path with a
// reason, and the checks at the end show that mode and link are as they were.
TEST(PrivateFolder, WhatSomebodyElsePutAtTheOwnFolderIsNeverUsedOrChanged) {
    TempDir tmp;
    const uid_t uid = ::geteuid();
    ASSERT_EQ(::mkdir((tmp / "elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "link").c_str()), 0);
    tmp.Write("file", "x");
    ASSERT_EQ(::mkdir((tmp / "foreign").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((tmp / "foreign").c_str(), 0777), 0);
    // Run as root the folder can belong to somebody else; otherwise its
    // owner is checked against another uid.
    const bool root = uid == 0;
    if (root) ASSERT_EQ(::chown((tmp / "foreign").c_str(), 4242, 4242), 0);
    // Without root the test cannot give the folder away, so it asks as somebody else: run as uid
    // 1000, it asks for 1001 and the folder counts as foreign. As root the folder belongs to 4242
    // and the real uid is used.
    const uid_t asUser = root ? uid : uid + 1;
    for (const char* name : {"link", "file", "foreign"}) {
        std::string why;
        // The empty runtime folder sends the call straight to the own folder. The name is compared
        // through std::string, since == on two char pointers would compare addresses.
        EXPECT_EQ(platform::PrivateRuntimeFolder("", tmp / name,
                                                 name == std::string("foreign") ? asUser : uid, &why),
                  "")
            << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat((tmp / "foreign").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);  // not closed: it is not ours
    // lstat looks at the entry itself, so this would notice a link that had been replaced by a
    // real folder.
    ASSERT_EQ(::lstat((tmp / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Two starts meet only if they compute the same lock name, so every spelling of one data folder
// has to give one name and different folders different names.
TEST(InstancePaths, OneNamePerCanonicalDataFolder) {
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "b").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((tmp / "a").c_str(), (tmp / "to-a").c_str()), 0);
    const auto a = platform::InstancePathsFor("/run/x", "chimko", tmp / "a/");
    EXPECT_EQ(a.lock.substr(0, 14), "/run/x/chimko-");
    // 14 characters of folder and prefix, 16 that tell data folders apart and a five-character
    // ending make 35.
    EXPECT_EQ(a.lock.size(), std::string("/run/x/chimko-").size() + 16 + 5);
    EXPECT_EQ(a.socket, a.lock.substr(0, a.lock.size() - 5) + ".sock");
    // The same folder however it is written.
    EXPECT_EQ(platform::InstancePathsFor("/run/x", "chimko", tmp / "a").lock, a.lock);
    EXPECT_EQ(platform::InstancePathsFor("/run/x", "chimko", tmp / "to-a/").lock, a.lock);
    EXPECT_EQ(platform::InstancePathsFor("/run/x", "chimko", tmp / "b/../a/").lock, a.lock);
    // Without this check a name that ignored the data folder altogether would pass the comparisons
    // above.
    EXPECT_NE(platform::InstancePathsFor("/run/x", "chimko", tmp / "b/").lock, a.lock);
    // A folder that does not exist yet still gets its own name.
    EXPECT_NE(platform::InstancePathsFor("/run/x", "chimko", tmp / "c/").lock, a.lock);
}

// The first start may create the data folder after it has taken its name. If the name changed at
// that moment, the next start would lock another file and both would run as first.
TEST(InstancePaths, AFolderNotMadeYetHasTheNameItWillHaveOnceMade) {
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "home").c_str(), 0700), 0);
    // The link is in the part of the path that already exists, so it has to be resolved although
    // the rest is still missing.
    ASSERT_EQ(::symlink((tmp / "home").c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((tmp / "other").c_str(), 0700), 0);
    // Ways a start may be given the same, missing data folder.
    const std::string written[] = {
        tmp / "link/.local/share/chimko/",          tmp / "link//.local/./share/chimko",
        tmp / "other/../link/.local/share/chimko/", tmp / "link/.local/share/x/../chimko/",
        tmp / "link/../link/.local/share/chimko/",
    };
    std::vector<std::string> before;
    // The names are collected before the mkdir calls below, while the data folder is still
    // missing.
    for (const std::string& w : written) before.push_back(platform::CanonicalFolder(w));
    ASSERT_EQ(::mkdir((tmp / "home/.local").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "home/.local/share").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "home/.local/share/chimko").c_str(), 0700), 0);
    char real[PATH_MAX];
    // realpath also resolves links above the temporary folder, so the expected path holds wherever
    // that folder lies.
    ASSERT_NE(::realpath((tmp / "home/.local/share/chimko").c_str(), real), nullptr);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], std::string(real) + "/") << written[i];
        // The same spellings again, now with the folder in place. The folder x in "x/../chimko" is
        // still missing, so realpath on that whole spelling would fail and the ".." has to be
        // cancelled another way.
        EXPECT_EQ(platform::CanonicalFolder(written[i]), before[i]) << written[i];
    }
}

TEST(InstancePaths, ALongFolderIsReachedThroughADescriptor) {
    TempDir tmp;
    std::string folder = tmp.path();
    // Each round adds 41 characters and creates that level at once, because the next mkdir needs
    // its parent. The loop ends with the folder alone at least 10 characters over the limit.
    while (folder.size() < platform::MaxSocketPathLength() + 10) {
        folder += std::string(40, 'd') + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    const std::string socketPath = folder + "chimko-0123456789abcdef.sock";
    // A path that fits is returned unchanged.
    EXPECT_EQ(platform::SocketAddressPath(tmp / "short.sock"), tmp / "short.sock");
    const std::string address = platform::SocketAddressPath(socketPath);
    ASSERT_FALSE(address.empty());
    // This has to stop the test on failure, because the memcpy below copies address.size() bytes
    // into the fixed sun_path.
    ASSERT_LE(address.size(), platform::MaxSocketPathLength());
    const platform::InstancePaths paths{tmp / "i.lock", address};
    InstanceLock holder;
    ASSERT_EQ(holder.TryAcquire(paths.lock), InstanceLock::Result::Acquired);
    // A listener bound by that address makes the socket in the long folder,
    // and a start connects to it by the same address.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr was zeroed, so the bytes after the copied path are already NUL.
    std::memcpy(addr.sun_path, address.c_str(), address.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    struct stat st {};
    // The socket is looked up by its long path, which proves that the short address leads into
    // that very folder.
    EXPECT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ::close(fd);
    ::unlink(socketPath.c_str());
    // The descriptor can stand in for the folder but not for the file name. 120 characters of name
    // alone exceed the 108 bytes of sun_path on Linux, so the answer is empty.
    EXPECT_EQ(platform::SocketAddressPath(folder + std::string(120, 'n')), "");
}

// Both lock objects live in one process, so the lock has to belong to the open file. POSIX record
// locks belong to the process and would let the second object in.
TEST(InstanceLock, HeldUntilReleasedAgainstEveryOtherOpen) {
    TempDir tmp;
    InstanceLock first;
    ASSERT_EQ(first.TryAcquire(tmp / "x.lock"), InstanceLock::Result::Acquired);
    InstanceLock second;
    EXPECT_EQ(second.TryAcquire(tmp / "x.lock"), InstanceLock::Result::Busy);
    EXPECT_FALSE(second.Held());
    // The lock has to travel with the move. If the move released it, the next attempt would
    // succeed instead of being Busy.
    InstanceLock moved = std::move(first);
    EXPECT_EQ(second.TryAcquire(tmp / "x.lock"), InstanceLock::Result::Busy);
    moved.Release();
    EXPECT_EQ(second.TryAcquire(tmp / "x.lock"), InstanceLock::Result::Acquired);
    int err = 0;
    InstanceLock third;
    // A lock file that cannot be opened is kept apart from one that is held: Failed comes with the
    // errno value, Busy means that another holder exists.
    EXPECT_EQ(third.TryAcquire(tmp / "missing/x.lock", &err), InstanceLock::Result::Failed);
    EXPECT_EQ(err, ENOENT);
}

TEST(WireFormat, RequestsRoundTripAndBadOnesAreRefused) {
    // An empty argument and multi-byte text show that neither is dropped or altered on the way.
    const std::vector<std::string> args = {"--kitchen", "3.00", "", "台所標準タイマー"};
    const std::string wire = platform::EncodeRequest(args);
    std::vector<std::string> got;
    ASSERT_EQ(platform::DecodeRequest(wire, &got), DecodeState::Complete);
    EXPECT_EQ(got, args);
    // Every proper prefix, the empty one included, has to be Incomplete. A reader may then append
    // what it receives and decode again, as Listener does, without taking half a request for a bad
    // or finished one.
    for (size_t n = 0; n < wire.size(); ++n) {
        EXPECT_EQ(platform::DecodeRequest(std::string_view(wire).substr(0, n), nullptr),
                  DecodeState::Incomplete)
            << n;
    }
    // Bad requests are refused as early as possible: "123456" fails before its line ends, and an
    // argument without an end fails once the size limit is passed, so a reader stops collecting.
    // The row with length 17 has 14 bytes of header, then "a", the NUL that ends it and a surplus
    // "b"; without the explicit length the string would stop at the NUL.
    const struct {
        std::string data;
        DecodeState state;
    } cases[] = {
        {"CHIMKO-ARGS 0\n", DecodeState::Complete},
        {"GET / HTTP/1.0\r\n", DecodeState::Invalid},
        {"CHIMKO-ARGS x\n", DecodeState::Invalid},
        {"CHIMKO-ARGS \n", DecodeState::Invalid},
        {"CHIMKO-ARGS 123456", DecodeState::Invalid},
        {"CHIMKO-ARGS 65\n", DecodeState::Invalid},
        {std::string("CHIMKO-ARGS 1\na\0b", 17), DecodeState::Invalid},
        {"CHIMKO-ARGS 1\n" + std::string(platform::kMaxRequestBytes, 'a'), DecodeState::Invalid},
    };
    // Cutting the text to 20 characters keeps the very long row from flooding a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(platform::DecodeRequest(c.data, nullptr), c.state) << c.data.substr(0, 20);

    int code = -1;
    std::string text;
    // The text has line feeds of its own, so just the first line may be read as the code.
    ASSERT_TRUE(platform::DecodeReply(platform::EncodeReply(1, "a\nb\n"), &code, &text));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text, "a\nb\n");
    // An empty reply is what a start sees when the holder closes the connection without answering,
    // so it must not decode as success.
    EXPECT_FALSE(platform::DecodeReply("", &code, &text));
    EXPECT_FALSE(platform::DecodeReply("x\n", &code, &text));
}

// A listener on a socket path that answers each connection by calling reply.
class Listener {
public:
    // Once listen has returned, the kernel queues connections, so a client may connect before
    // ServeOnce's thread reaches accept. Failures use EXPECT because gtest's ASSERT macros cannot
    // be used in a constructor.
    explicit Listener(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    // Joining comes first, because the thread still uses fd_ and destroying a joinable std::thread
    // ends the program. After ServeOnce a client has to connect, or the join waits in accept.
    ~Listener() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // Serves one connection: reads the request, then writes reply (nothing
    // when empty) and closes it, and stops listening.
    void ServeOnce(std::string reply) {
        // reply is captured by value because the thread goes on after ServeOnce has returned.
        thread_ = std::thread([this, reply] {
            const int c = ::accept(fd_, nullptr, nullptr);
            char buf[4096];
            std::vector<std::string> args;
            // The whole of request_ is decoded again after each piece. The loop ends on a complete
            // or invalid request, or when the client closes.
            while (platform::DecodeRequest(request_, &args) == DecodeState::Incomplete) {
                const ssize_t n = ::recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                request_.append(buf, static_cast<size_t>(n));
            }
            received_ = args;
            // With MSG_NOSIGNAL a client that has already gone gives an error here instead of a
            // SIGPIPE that would end the test program.
            if (!reply.empty()) ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
            ::close(fd_);
            // Tells the destructor that the socket is closed; closing the number again could hit a
            // descriptor opened since.
            fd_ = -1;
        });
    }
    // The join makes received_ complete and visible to this thread. It can be called once, after
    // ServeOnce; a second join would throw.
    std::vector<std::string> Received() {
        thread_.join();
        return received_;
    }

private:
    int fd_;
    std::thread thread_;
    // Written by the serving thread, like received_, and not locked; the join is what makes
    // reading them from the test thread correct.
    std::string request_;
    std::vector<std::string> received_;
};

TEST(ClaimOrForward, FirstTakesTheLockLaterOnesHandOver) {
    TempDir tmp;
    const platform::InstancePaths paths{tmp / "i.lock", tmp / "i.sock"};
    InstanceClaim first = platform::ClaimOrForward(paths, {}, 1000);
    ASSERT_EQ(first.role, InstanceClaim::Role::Primary);
    EXPECT_TRUE(first.lock.Held());

    // ClaimOrForward gave the first start the lock but nothing listens yet, so the test puts its
    // own listener at the socket path.
    Listener listener(paths.socket);
    listener.ServeOnce(platform::EncodeReply(3, "row\n"));
    const InstanceClaim second = platform::ClaimOrForward(paths, {"--next"}, 5000);
    EXPECT_EQ(second.role, InstanceClaim::Role::Forwarded) << second.error;
    // 3 can come only from the reply, since an exit code left at a usual default would be 0 or 1.
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_EQ(second.text, "row\n");
    EXPECT_FALSE(second.lock.Held());
    EXPECT_EQ(listener.Received(), std::vector<std::string>{"--next"});
}

TEST(ClaimOrForward, HolderWithoutASocketIsReportedNotJoined) {
    TempDir tmp;
    const platform::InstancePaths paths{tmp / "i.lock", tmp / "i.sock"};
    InstanceLock holder;
    ASSERT_EQ(holder.TryAcquire(paths.lock), InstanceLock::Result::Acquired);
    // The lock is taken and there is no socket to connect to, so the call has to report Busy with
    // a reason once its 200 ms are used up.
    const InstanceClaim claim = platform::ClaimOrForward(paths, {}, 200);
    EXPECT_EQ(claim.role, InstanceClaim::Role::Busy);
    EXPECT_FALSE(claim.error.empty());
    EXPECT_FALSE(platform::WaitUntilUnlocked(paths.lock, 100));
}

// A connection closed without a reply is not final: the start has to try the lock again until the
// holder lets go, and then becomes Primary itself.
TEST(ClaimOrForward, HolderEndingWithoutAReplyLeavesTheLockToTheNextStart) {
    TempDir tmp;
    const platform::InstancePaths paths{tmp / "i.lock", tmp / "i.sock"};
    // Held through a pointer so that the thread below can end the holder at a chosen moment by
    // destroying it.
    auto holder = std::make_unique<InstanceLock>();
    ASSERT_EQ(holder->TryAcquire(paths.lock), InstanceLock::Result::Acquired);
    Listener listener(paths.socket);
    listener.ServeOnce("");  // closes without replying, as a copy on its way out does
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.reset();
    });
    InstanceClaim claim = platform::ClaimOrForward(paths, {"--show"}, 3000);
    ending.join();
    EXPECT_EQ(claim.role, InstanceClaim::Role::Primary) << claim.error;
    // A wait of 0 just looks: the claim holds the lock now, so the answer is false, and after
    // Release it is true.
    EXPECT_FALSE(platform::WaitUntilUnlocked(paths.lock, 0));
    claim.lock.Release();
    EXPECT_TRUE(platform::WaitUntilUnlocked(paths.lock, 0));
}

// A holder that does not accept (stopped), with its queue of connections
// full, or one that accepts and never replies: the start gives up at its
// one deadline, however the time is spent.
TEST(ClaimOrForward, AHolderThatNeverRepliesEndsTheStartAtTheDeadline) {
    for (const bool accepts : {false, true}) {
        TempDir tmp;
        const platform::InstancePaths paths{tmp / "i.lock", tmp / "i.sock"};
        InstanceLock holder;
        ASSERT_EQ(holder.TryAcquire(paths.lock), InstanceLock::Result::Acquired);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, paths.socket.c_str(), paths.socket.size());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // The smallest backlog, so that a few connections are enough to fill the queue.
        ASSERT_EQ(::listen(listener, 0), 0);
        // Keeps the connections open until the claim has returned. Closing an accepted one early
        // would show the start an end of data instead of a silent holder.
        std::vector<int> queued;
        std::atomic<bool> stop{false};
        std::thread acceptor;
        if (accepts) {
            acceptor = std::thread([&] {
                while (!stop) {
                    // The poll ends after 50 ms so that stop is noticed; a blocking accept would
                    // wait on when no further client comes.
                    pollfd p{listener, POLLIN, 0};
                    if (::poll(&p, 1, 50) == 1) queued.push_back(::accept(listener, nullptr, nullptr));
                }
            });
        } else {
            // Fill the queue as a crowd of earlier starts does.
            for (int i = 0; i < 8; ++i) {
                // Non-blocking, so that connecting to a full queue fails at once; a blocking
                // socket would hang the test here.
                const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                    ::close(c);
                    break;
                }
                queued.push_back(c);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const InstanceClaim claim = platform::ClaimOrForward(paths, {"--show"}, 1500);
        const auto took = std::chrono::steady_clock::now() - start;
        stop = true;
        // The acceptor adds to queued and uses the listener, so it has to be finished before
        // queued is read and the listener closed.
        if (acceptor.joinable()) acceptor.join();
        EXPECT_EQ(claim.role, InstanceClaim::Role::Busy) << accepts;
        EXPECT_FALSE(claim.error.empty());
        EXPECT_GE(took, std::chrono::milliseconds(1400)) << accepts;
        // Had connecting and waiting for the reply each been given the full 1500 ms, the two
        // together would reach 3000 and fail here. The lower bound shows that the start did not
        // give up early.
        EXPECT_LT(took, std::chrono::milliseconds(3000)) << accepts;
        for (const int c : queued) ::close(c);
        ::close(listener);
    }
}

}  // namespace
