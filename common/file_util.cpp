/*
 * Opens and reads regular files without waiting on pipes or devices, and replaces files by
 * renaming a complete temporary file over the old one. The open functions check the type on the
 * descriptor itself and return it, and the readers build on them and close it. Writes resolve
 * symbolic links first, then build the temporary beside the real target. The stale-file cleanup
 * derives the same folder and name prefix, so the two must change together. Failures travel as a
 * FileError holding the errno value, which FileErrorMessage turns into text for the user.
 */
#include "common/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace common {

int OpenForReading(const std::string& path, FileError* err, int64_t* size) {
    auto refuse = [&](int e, bool notRegular) {
        if (err) *err = FileError{e, path, false, notRegular};
        return -1;
    };
    // A look before the open: a named pipe is not even opened, so a writer
    // that waits on the other end is not woken for nothing.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuse(errno, false);
    // A folder is reported with EISDIR, other non-regular things with err 0, so a caller must test
    // notRegular as well as err, as FileProbe::Refused does.
    if (!S_ISREG(st.st_mode)) return refuse(S_ISDIR(st.st_mode) ? EISDIR : 0, true);
    // O_NONBLOCK: should the path have been swapped for a pipe or a device
    // since the look, the open still returns at once and fstat refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(errno, false);
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int e = errno;
        ::close(fd);
        return refuse(e, false);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(S_ISDIR(st.st_mode) ? EISDIR : 0, true);
    }
    // O_NONBLOCK was wanted for the open only. If the flags cannot be read, the descriptor is
    // still returned, with the flag left on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = st.st_size;
    return fd;
}

// Does without the stat beforehand: O_NOFOLLOW makes the open itself fail on a link, leaving no
// gap between look and open. It covers the last path component only; links among the folders are
// still followed.
int OpenOwnFileForReading(const std::string& path, FileError* err, int64_t* size) {
    auto refuse = [&](int e, bool notRegular, bool link) {
        if (err) *err = FileError{e, path, false, notRegular, link};
        return -1;
    };
    // Without following anything at the last step, and without waiting on a
    // named pipe or a device: the descriptor is checked before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        // ELOOP also comes from too many links in the folder part, so lstat confirms that the last
        // component is itself a link before link is set.
        if (e == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return refuse(e, false, true);
        return refuse(e, false, false);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return refuse(e, false, false);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(S_ISDIR(st.st_mode) ? EISDIR : 0, true, false);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = st.st_size;
    return fd;
}

bool ReadOwnFileHead(const std::string& path, size_t maxBytes, std::string& out, FileError* err,
                     int64_t* wholeSize) {
    out.clear();
    int64_t size = 0;
    const int fd = OpenOwnFileForReading(path, err, &size);
    if (fd < 0) return false;
    // The whole limit is allocated even for a small file, then cut to the bytes really read.
    out.resize(maxBytes);
    size_t have = 0;
    while (have < maxBytes) {
        const ssize_t n = ::read(fd, out.data() + have, maxBytes - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            out.clear();
            if (err) *err = FileError{e, path, false};
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(have);
    // The file can grow between fstat and the last read: 100 bytes at open but 120 read gives 120,
    // so wholeSize is never below out.size().
    if (wholeSize) *wholeSize = std::max<int64_t>(size, static_cast<int64_t>(have));
    return true;
}

FileProbe ProbeFile(const std::string& path) {
    FileProbe probe;
    int64_t size = 0;
    const int fd = OpenForReading(path, &probe.error, &size);
    if (fd >= 0) {
        ::close(fd);
        probe.exists = true;
        probe.size = size;
        return probe;
    }
    // Both codes mean absence; ENOTDIR comes when a folder in the path is really a file. Clearing
    // the error keeps Refused() false. Other failures, such as EACCES, count as existing and keep
    // their error.
    if (probe.error.err == ENOENT || probe.error.err == ENOTDIR) {
        probe.error = FileError{};
        return probe;
    }
    probe.exists = true;
    return probe;
}

// An empty file also gives 0, so the result alone does not tell empty from absent or refused.
int64_t FileSize(const std::string& path) {
    int64_t size = 0;
    const int fd = OpenForReading(path, nullptr, &size);
    if (fd < 0) return 0;
    ::close(fd);
    return size;
}

// Links are followed, so a dangling one counts as absent while a folder counts as present. A
// failing stat for another reason also gives false.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool ReadFileBytes(const std::string& path, std::string& out, FileError* err) {
    out.clear();
    int64_t size = 0;
    int fd = OpenForReading(path, err, &size);
    if (fd < 0) return false;
    // The errno value is passed as an argument, so it is taken before close can change it. Bytes
    // read before the failure stay in out.
    auto fail = [&](int e) {
        ::close(fd);
        if (err) *err = FileError{e, path, false};
        return false;
    };
    // The size is only a hint for the allocation; the loop reads to the end of the file, so one
    // that grew or reports size 0 is still read whole.
    if (size > 0) out.reserve(static_cast<size_t>(size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

namespace {

// Follows symbolic links (also a dangling one) to the path that is really written.
std::string ResolveTarget(const std::string& path) {
    std::string cur = path;
    // The limit ends a circle of links such as a -> b -> a.
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
        // readlink fails on something that is not a link and on a missing path; either way cur is
        // the final path to write.
        if (n < 0) return cur;
        std::string link(buf, static_cast<size_t>(n));
        // A relative link counts from the folder holding it: /a/b pointing to c/d gives /a/c/d.
        cur = (link.starts_with('/')) ? link : FolderOf(cur) + link;
    }
    return cur;
}

// write may take fewer bytes than asked, so the rest is offered again. On failure errno is left
// for the caller.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

constexpr char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Must equal the number of X characters given to mkostemp in AtomicWrite, or
// RemoveStaleTemporaries would no longer recognise those names.
constexpr size_t kTempSuffix = 6;

// "." + name + "." on which the six characters of a temporary name follow.
std::string TempPrefix(const std::string& target) { return "." + FileNameOf(target) + "."; }

std::string RandomSuffix() {
    unsigned char raw[kTempSuffix];
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
        // Without random bytes the pid and the clock still spread the names.
        const uint64_t seed =
            (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr));
        // Bytes 0 to 3 come from the clock, bytes 4 and 5 from the low 16 bits of the pid.
        for (size_t i = 0; i < kTempSuffix; ++i) raw[i] = static_cast<unsigned char>(seed >> (i * 8));
    }
    std::string out;
    // The subtracted 1 keeps the terminating zero out of the 62 choices: byte 200 gives 200 % 62 =
    // 14, the letter O.
    for (unsigned char c : raw) out += kTempChars[c % (sizeof kTempChars - 1)];
    return out;
}

// Gives the unnamed file behind fd a fresh temporary name in dir. Returns the
// name, or empty with errno set.
std::string LinkUnnamed(int fd, const std::string& dir, const std::string& prefix) {
    // The /proc entry is a link to the open file; AT_SYMLINK_FOLLOW makes linkat name that file
    // rather than the entry.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // linkat never replaces an existing name, so a collision only costs another suffix. Other
    // errors end the attempts, and the caller falls back to a named file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = dir + prefix + RandomSuffix();
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno != EEXIST) return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// The atomic replace; ownerOnly narrows a replaced file's permissions to its owner's.
bool AtomicWrite(const std::string& path, const std::string& data, FileError* err,
                 std::optional<mode_t> newFileMode, bool ownerOnly);

}  // namespace

bool AtomicWriteFile(const std::string& path, const std::string& data, FileError* err,
                     std::optional<mode_t> newFileMode) {
    return AtomicWrite(path, data, err, newFileMode, false);
}

bool AtomicWriteOwnerOnlyFile(const std::string& path, const std::string& data, FileError* err) {
    return AtomicWrite(path, data, err, 0600, true);
}

namespace {

bool AtomicWrite(const std::string& path, const std::string& data, FileError* err,
                 std::optional<mode_t> newFileMode, bool ownerOnly) {
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    // Opening an empty folder name would fail, so a bare file name uses the current folder. The
    // temporary must share the target's folder because rename cannot cross file systems.
    const std::string dir = folder.empty() ? std::string("./") : folder;
    const std::string prefix = TempPrefix(target);
    // Closes and removes only what it is handed: an empty tmp or an fd of -1 means there is
    // nothing to undo. The error names the path the caller gave, not the resolved target.
    auto fail = [&](int e, const std::string& tmp, int fd) {
        if (fd >= 0) ::close(fd);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        if (err) *err = FileError{e, path, true};
        return false;
    };

    // A target that exists but is not writable must fail as it would in place.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
        // rename needs write permission on the folder only, so without this test a read-only file
        // would be replaced.
        return fail(errno, "", -1);
    }

    mode_t mode;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // 0644 becomes 0600, and 0750 becomes 0700.
        if (ownerOnly) mode &= 0700;
    } else if (newFileMode) {
        mode = *newFileMode;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the new file gets 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The unnamed file has no name until it is complete: a kill while writing
    // leaves nothing behind. Without unnamed files (or without /proc to link
    // one) a named temporary file is written.
    std::string tmp;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // fchmod is not subject to the umask, so the mode is exact, and it is set before the file
        // has a name or contents.
        if (::fchmod(fd, mode) != 0) return fail(errno, "", fd);
        if (!WriteAll(fd, data.data(), data.size())) return fail(errno, "", fd);
        // The data must reach the disk before the rename, or a crash could leave the new name on
        // incomplete contents.
        if (::fsync(fd) != 0) return fail(errno, "", fd);
        tmp = LinkUnnamed(fd, dir, prefix);
        // Closing an unnamed file discards it, so the fallback below writes all the data again.
        if (tmp.empty()) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        tmp = dir + prefix + "XXXXXX";
        // mkostemp replaces the X characters in tmp itself and creates the file with mode 0600, so
        // it starts private until fchmod.
        fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return fail(errno, "", -1);
        if (::fchmod(fd, mode) != 0) return fail(errno, tmp, fd);
        if (!WriteAll(fd, data.data(), data.size())) return fail(errno, tmp, fd);
        if (::fsync(fd) != 0) return fail(errno, tmp, fd);
    }
    // A write error may surface only at close, so this is checked while the old file is still in
    // place.
    if (::close(fd) != 0) return fail(errno, tmp, -1);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno, tmp, -1);

    // Flushing the folder makes the rename itself last through a crash. Its result is ignored
    // because the replacement has already happened.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace

NarrowResult NarrowToOwner(const std::string& path, mode_t* oldMode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return NarrowResult::NotThere;
    // Filled for every result except NotThere, so also when chmod then fails.
    if (oldMode) *oldMode = st.st_mode & 07777;
    if ((st.st_mode & 077) == 0) return NarrowResult::AlreadyPrivate;
    // The mask also drops the set-id and sticky bits.
    return ::chmod(path.c_str(), st.st_mode & 0700) == 0 ? NarrowResult::Narrowed : NarrowResult::Failed;
}

// For /d/a.ini a name such as /d/.a.ini.Ab3xY9 matches. The named temporary of a write still in
// progress matches too, so call this when no write to the path is running.
int RemoveStaleTemporaries(const std::string& path) {
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    const std::string dir = folder.empty() ? std::string("./") : folder;
    const std::string prefix = TempPrefix(target);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() != prefix.size() + kTempSuffix || !name.starts_with(prefix)) continue;
        if (name.substr(prefix.size()).find_first_not_of(kTempChars) != std::string_view::npos) continue;
        const std::string full = dir + std::string(name);
        struct stat st {};
        // lstat judges the entry itself, so a symbolic link with a matching name is left alone, as
        // are other users' files.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

std::string FileErrorMessage(const FileError& e) {
    const std::string& f = e.path;
    if (e.link) return f + " はシンボリックリンクです。リンク先は読み込みません。";
    // Comes before the switch because err is 0 here and would give a meaningless system text.
    // Folders pass on to their own EISDIR message.
    if (e.notRegular && e.err != EISDIR) {
        return f + " は通常のファイルではありません (名前付きパイプやデバイスなど)。読み込みません。";
    }
    switch (e.err) {
        case ENOENT: return f + " が見つかりませんでした。";
        case EACCES:
        case EPERM: return f + " へのアクセスが拒否されました。";
        case ENOSPC:
        case EDQUOT: return f + " を書き込めませんでした。ディスクに空きがありません。";
        case EROFS: return f + " は書き込みできない場所にあります。";
        case EISDIR: return f + " はフォルダーです。ファイルとして開けません。";
        default: break;
    }
    std::string what = e.writing ? " に書き込めませんでした。" : " を読み込めませんでした。";
    return f + what + "(" + std::strerror(e.err) + ")";
}

// The slash is kept so that a file name can be appended directly; "/x" gives "/".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.tar.gz" gives "a.tar". A dot in first place is part of
    // the name: ".profile" stays whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace common
