#include "wingtap/engine/send_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "wingtap/store/data_folders.h"

namespace wingtap {

namespace {

constexpr char kRunningPrefix[] = ".group_";
constexpr char kResumePrefix[] = ".resume_";
constexpr char kSuffix[] = ".jnl";

// Fields are read back with >>, which splits at white space, so a name holding blanks must become
// one word: "A b" gives "412062". An empty field becomes "-", as >> would skip it and shift the
// fields after it.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = bytes.empty() ? "-" : "";
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Takes just what Hex writes: lower-case digits in pairs, or "-" for empty. "41" gives 4 * 16 + 1
// = 65, the letter A. On failure out may hold the part decoded so far.
bool Unhex(const std::string& hex, std::string& out) {
    out.clear();
    if (hex == "-") return true;
    if (hex.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The order of the Add calls counts, and the product wraps modulo 2^64 by the rules for unsigned
// types. A change to the constants or the order changes every identity, so resume records already
// on disk would no longer be found.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
        // A separator, so that ("ab", "c") and ("a", "bc") differ.
        h ^= 0xff;
        h *= 1099511628211ull;
    }
};

// Text that cannot be converted gives an empty path, which GroupSendIdentity takes as having no
// file to look at.
std::string FsPath(std::string_view sjis) {
    common::SjisResult r = common::SjisToUtf8(sjis);
    return r.ok ? r.text : std::string();
}

// write may take only part of the text, so the loop goes on from where it stopped, and an
// interrupted call is repeated. On failure errno is left for the caller; the constructor stores
// it.
bool WriteSynced(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    return ::fdatasync(fd) == 0;
}

// Syncing a file does not secure its name: a create, rename or delete is sure to survive a power
// loss only once the folder itself is synced.
void SyncFolder(const std::string& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// The names are gathered before the caller starts work, because RecoverInterruptedSends renames
// and deletes files in this same folder. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesWithPrefix(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.starts_with(prefix) && name.ends_with(kSuffix)) names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

// The record's name comes from a hash of the identity, so that whatever a
// journal's header holds (a '/', "..", a name too long) it is renamed within
// the folder like any other.
std::string ResumePath(const std::string& folder, const std::string& identity) {
    Fnv f;
    f.Add(identity);
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(f.h));
    return folder + kResumePrefix + name + kSuffix;
}

// Where earlier versions kept the record of an identity: the identity itself
// as the name (it is 16 hexadecimal digits as GroupSendIdentity makes it).
std::string OldResumePath(const std::string& folder, const std::string& identity) {
    if (identity.empty() || identity.size() > 64 ||
        identity.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return "";
    }
    return folder + kResumePrefix + identity + kSuffix;
}

SendRequest RequestOf(const JournalRecord& r, const JournalMember& m) {
    SendRequest req = r.shared;
    common::SetFieldText(req.recipientName, m.name);
    common::SetFieldText(req.recipientAddress, m.address);
    return req;
}

}  // namespace

// Hashes whatever makes two sends the same: the bytes of the group book, the title, the text
// file's name and bytes, and the attachment's name, size and time. Editing one of them between two
// sends gives another identity, and the earlier record is then not resumed.
std::string GroupSendIdentity(const std::string& groupBookPath, const SendRequest& shared) {
    using common::FieldText;
    Fnv f;
    std::string bytes;
    common::ReadFileBytes(groupBookPath, bytes, nullptr);
    f.Add(bytes);
    f.Add(FieldText(shared.title));
    f.Add(FieldText(shared.textFile));
    // Without this the group book's bytes would be hashed a second time when the text file's path
    // cannot be converted.
    bytes.clear();
    const std::string text = FsPath(FieldText(shared.textFile));
    if (!text.empty()) common::ReadFileBytes(text, bytes, nullptr);
    f.Add(bytes);
    f.Add(FieldText(shared.attachFile));
    const std::string attach = FsPath(FieldText(shared.attachFile));
    struct stat st {};
    if (!attach.empty() && ::stat(attach.c_str(), &st) == 0) {
        // The attachment's content is not read; size and modification time stand for it, as in
        // "3000:1700000000.5". A file replaced with both unchanged counts as the same.
        f.Add(std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
              std::to_string(st.st_mtim.tv_nsec));
    }
    // Sixteen hex digits and the closing zero. The padding keeps the length fixed: 42 becomes
    // "000000000000002a".
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(f.h));
    return out;
}

// --- the running journal ------------------------------------------------------

CSendJournal::CSendJournal(const std::string& logFolder, const std::string& identity, time_t start,
                           const std::vector<JournalMember>& members, const SendRequest& shared)
    : folder_(logFolder), identity_(identity) {
    // The process id keeps processes apart and the counter keeps journals within one process
    // apart, as in ".group_4120_0.jnl". It is atomic because sends may run on worker threads.
    static std::atomic<int> sequence{0};
    path_ =
        folder_ + kRunningPrefix + std::to_string(::getpid()) + "_" + std::to_string(sequence++) + kSuffix;
    // The lock belongs to the open file, so without O_CLOEXEC a program started from here could
    // hold it after the sender has ended. Mode 0600 because the journal holds names and addresses.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // Held until this sender ends: a journal that can be locked has no sender.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    using common::FieldText;
    // Header, member list and shared fields go out in one synced piece before any event, so
    // recovery knows the members even if the send dies at once. A member line looks like "M 1 41
    // 62".
    std::string head = "WTJ 1 " + std::to_string(start) + " " + identity + "\n";
    for (const JournalMember& m : members) {
        head += "M " + std::to_string(m.counter) + " " + Hex(m.name) + " " + Hex(m.address) + "\n";
    }
    head += "T " + Hex(FieldText(shared.title)) + " " + Hex(FieldText(shared.textFile)) + " " +
            Hex(FieldText(shared.attachFile)) + "\n";
    if (!WriteSynced(fd_, head)) {
        // Saved first, because close and unlink may overwrite errno.
        error_ = errno;
        ::close(fd_);
        ::unlink(path_.c_str());
        fd_ = -1;
        return;
    }
    SyncFolder(folder_);
}

// Closing frees the lock but leaves the file: a journal neither completed nor kept is picked up by
// the next RecoverInterruptedSends.
CSendJournal::~CSendJournal() {
    if (fd_ >= 0) ::close(fd_);
}

void CSendJournal::Event(const std::string& line) {
    if (fd_ < 0) return;
    WriteSynced(fd_, line + "\n");
}

void CSendJournal::Result(int counter, AttemptResult r, time_t stamp) {
    Result(counter, r == AttemptResult::Sent ? LogMark::Sent : LogMark::Failed, stamp);
}

void CSendJournal::Result(int counter, LogMark mark, time_t stamp) {
    const char* code = mark == LogMark::Sent ? "0" : mark == LogMark::Unknown ? "2" : "1";
    Event("D " + std::to_string(counter) + " " + code + " " + std::to_string(stamp));
}

void CSendJournal::Complete(const std::string& resumedRecord, time_t now) {
    const std::string record = ResumePath(folder_, identity_);
    if (fd_ >= 0) {
        Event("C " + std::to_string(now));
        // Renamed while still locked: no recovery takes it for a dead sender's.
        ::rename(path_.c_str(), record.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    // A record of another name (an older identity's) is done with; the one of
    // this name was just replaced.
    if (!resumedRecord.empty() && resumedRecord != record) ::unlink(resumedRecord.c_str());
    SyncFolder(folder_);
}

void CSendJournal::KeepForResume() {
    if (fd_ < 0) return;
    // Renamed while still locked: no recovery takes it for a dead sender's.
    ::rename(path_.c_str(), ResumePath(folder_, identity_).c_str());
    SyncFolder(folder_);
    ::close(fd_);
    fd_ = -1;
}

// --- reading and recovery -----------------------------------------------------

bool ReadJournal(const std::string& path, JournalRecord& out) {
    out = JournalRecord{};
    out.path = path;
    std::string bytes;
    if (!common::ReadFileBytes(path, bytes, nullptr)) return false;
    // Only whole lines count: the last one may have been cut by the kill.
    const size_t end = bytes.rfind('\n');
    if (end == std::string::npos) return false;
    std::istringstream in(bytes.substr(0, end + 1));
    std::string line;
    bool header = false;
    auto member = [&](int counter) -> JournalRecord::Member* {
        for (auto& m : out.members) {
            if (m.who.counter == counter) return &m;
        }
        return nullptr;
    };
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        // Each line begins with its tag: "WTJ" for the header, then the letters of send_journal.h.
        std::string tag;
        ls >> tag;
        if (!header) {
            int version = 0;
            if (tag != "WTJ" || !(ls >> version >> out.start >> out.identity) || version != 1) return false;
            out.lastEvent = out.start;
            header = true;
            continue;
        }
        if (tag == "M") {
            JournalRecord::Member m;
            std::string name, address;
            if (!(ls >> m.who.counter >> name >> address) || !Unhex(name, m.who.name) ||
                !Unhex(address, m.who.address))
                return false;
            out.members.push_back(m);
        } else if (tag == "T") {
            std::string title, text, attach, raw;
            if (!(ls >> title >> text >> attach)) return false;
            if (!Unhex(title, raw)) return false;
            common::SetFieldText(out.shared.title, raw);
            if (!Unhex(text, raw)) return false;
            common::SetFieldText(out.shared.textFile, raw);
            if (!Unhex(attach, raw)) return false;
            common::SetFieldText(out.shared.attachFile, raw);
        } else if (tag == "C") {
            long long t = 0;
            if (!(ls >> t)) continue;
            out.finished = true;
            out.lastEvent = std::max<time_t>(out.lastEvent, static_cast<time_t>(t));
        } else {
            int counter = 0;
            if (!(ls >> counter)) continue;
            JournalRecord::Member* m = member(counter);
            if (m == nullptr) continue;
            long long t = 0;
            if (tag == "S" || tag == "E" || tag == "K") {
                if (!(ls >> t)) continue;
                out.lastEvent = std::max<time_t>(out.lastEvent, static_cast<time_t>(t));
                if (tag == "E" && m->state == MemberState::NotReached) {
                    m->state = MemberState::Unknown;
                    m->stamp = static_cast<time_t>(t);
                } else if (tag == "K") {
                    m->state = MemberState::HadIt;
                    m->stamp = static_cast<time_t>(t);
                    m->logged = true;
                }
            } else if (tag == "D") {
                int result = 1;
                if (!(ls >> result >> t)) continue;
                m->state = result == 0   ? MemberState::Sent
                           : result == 2 ? MemberState::Unknown
                                         : MemberState::Failed;
                m->stamp = static_cast<time_t>(t);
                out.lastEvent = std::max<time_t>(out.lastEvent, m->stamp);
            } else if (tag == "L") {
                m->logged = true;
            }
        }
    }
    return header;
}

RecoveryReport RecoverInterruptedSends(const std::string& dataFolder, time_t now) {
    RecoveryReport report;
    const std::string folder = LogFolderOf(dataFolder);
    for (const std::string& name : FilesWithPrefix(folder, kRunningPrefix)) {
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) continue;
        // Locked: its sender is still at work.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        JournalRecord r;
        if (!ReadJournal(path, r)) {
            // Not even its header was written: nothing had been sent.
            ::unlink(path.c_str());
            ::close(fd);
            continue;
        }
        ++report.journals;
        for (JournalRecord::Member& m : r.members) {
            if (m.logged) continue;
            LogMark mark = LogMark::NotReached;
            time_t stamp = r.lastEvent;
            switch (m.state) {
                case MemberState::Sent:
                    mark = LogMark::Sent;
                    stamp = m.stamp;
                    ++report.sent;
                    break;
                case MemberState::Failed:
                    mark = LogMark::Failed;
                    stamp = m.stamp;
                    ++report.failed;
                    break;
                case MemberState::Unknown:
                    mark = LogMark::Unknown;
                    stamp = m.stamp;
                    ++report.unknown;
                    break;
                case MemberState::NotReached:
                case MemberState::HadIt: ++report.notReached; break;
            }
            common::FileError err;
            if (!AppendSendLog(dataFolder, mark, stamp, RequestOf(r, m.who), &err)) {
                report.errors.push_back(err);
                continue;
            }
            WriteSynced(fd, "L " + std::to_string(m.who.counter) + "\n");
        }
        ::rename(path.c_str(), ResumePath(folder, r.identity).c_str());
        ::close(fd);
    }
    // Resume records live for kResumeWindow after their interruption.
    for (const std::string& name : FilesWithPrefix(folder, kResumePrefix)) {
        JournalRecord r;
        const std::string path = folder + name;
        if (!ReadJournal(path, r) || now - r.lastEvent > kResumeWindow) ::unlink(path.c_str());
    }
    SyncFolder(folder);
    return report;
}

std::string RecoveryNote(const RecoveryReport& report) {
    if (report.journals == 0) return {};
    std::string note = "中断されたグループ送信を送信ログに記録しました (送信済み " +
                       std::to_string(report.sent) + " 件、失敗 " + std::to_string(report.failed) +
                       " 件、送信不明 " + std::to_string(report.unknown) + " 件、未送信 " +
                       std::to_string(report.notReached) + " 件)。";
    for (const common::FileError& e : report.errors) note += " " + common::FileErrorMessage(e);
    return note;
}

bool FindResumePoint(const std::string& dataFolder, const std::string& identity, time_t now,
                     ResumePoint& out) {
    out = ResumePoint{};
    JournalRecord r;
    const std::string logFolder = LogFolderOf(dataFolder);
    std::string path = ResumePath(logFolder, identity);
    if (!common::FileExists(path)) path = OldResumePath(logFolder, identity);
    if (path.empty() || !common::FileExists(path) || !ReadJournal(path, r) || r.identity != identity)
        return false;
    if (now - r.lastEvent > kResumeWindow || now < r.start) return false;
    out.path = path;
    out.interrupted = r.lastEvent;
    out.finished = r.finished;
    for (const JournalRecord::Member& m : r.members) {
        if (m.state == MemberState::Sent || m.state == MemberState::HadIt) out.hadIt.push_back(m.who.counter);
    }
    return true;
}

}  // namespace wingtap
