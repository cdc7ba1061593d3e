#include "platform/unattended.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/file_util.h"

namespace platform {
namespace {

std::atomic<bool> g_unattended{false};
std::mutex g_fileMutex;
std::string g_reportFile;

// An entry: the text, then an empty line.
constexpr char kSeparator[] = "\n\n";

// A write may take fewer bytes than offered, so the rest is offered again until the view is empty.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Renames the report at path to "<name>-<date>-<time>[-n].txt" beside it,
// never over another file. The new path, or "" when it stays where it is.
std::string KeepAside(const std::string& path) {
    std::string stem = path;
    if (stem.ends_with(".txt")) stem.resize(stem.size() - 4);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= 20; ++n) {
        const std::string aside = stem + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".txt";
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) break;
    }
    return "";
}

// Drops a UTF-8 sequence cut at the end.
void CutToWholeCharacters(std::string& text) {
    size_t i = text.size();
    size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i == 0) return;
    const unsigned char lead = static_cast<unsigned char>(text[i - 1]);
    const size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (need != back) text.resize(lead >= 0xC0 ? i - 1 : i);
}

}  // namespace

void SetUnattended() { g_unattended.store(true); }
bool Unattended() { return g_unattended.load(); }

void SetDeferredReportFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_reportFile = path;
}

void ReportUnattended(std::string_view program, std::string_view text) {
    std::string line(program);
    line += ": ";
    line += text;
    if (line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (g_reportFile.empty()) return;
    // Never through a link, and never stuck at a named pipe: only a regular
    // file of its own takes the report.
    const int fd =
        ::open(g_reportFile.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    std::string entry(text);
    while (!entry.empty() && entry.back() == '\n') entry.pop_back();
    entry += kSeparator;
    // One write: an entry is whole, or (on a full disk) cut at a line the
    // reader shows as it is.
    WriteAll(fd, entry);
    ::close(fd);
}

std::string TakeDeferredReport(const std::string& path) {
    std::string bytes;
    common::FileError err;
    int64_t size = 0;
    if (!common::ReadOwnFileHead(path, kDeferredReportMaxBytes + 1, bytes, &err, &size)) {
        if (err.link) {
            // Removes the link only; what it points to is not touched.
            ::unlink(path.c_str());
            return common::FileErrorMessage(err) + "\n(リンクは削除しました)";
        }
        if (err.notRegular) return common::FileErrorMessage(err);
        return {};  // none (or unreadable: nothing to show)
    }
    if (bytes.size() <= kDeferredReportMaxBytes) {
        ::unlink(path.c_str());
        while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
        return bytes;
    }
    // Too long to show: the head is shown, the whole file is kept aside.
    const std::string kept = KeepAside(path);
    bytes.resize(kDeferredReportMaxBytes);
    const size_t lineEnd = bytes.rfind('\n');
    if (lineEnd != std::string::npos) {
        bytes.resize(lineEnd);
    } else {
        CutToWholeCharacters(bytes);
    }
    while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    bytes += "\n\n(長いため、ここまでを表示しています。全体 (" + std::to_string(size) + " バイト) は " +
             (kept.empty() ? path : kept) + " にあります)";
    return bytes;
}

DeferredReportFilePaused::DeferredReportFilePaused() {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    saved_ = std::move(g_reportFile);
    g_reportFile.clear();
}

DeferredReportFilePaused::~DeferredReportFilePaused() {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_reportFile = std::move(saved_);
}

std::string DeferredReportText(const std::string& reports) {
    return "前回の終了時 (シグナルやセッションの終了による、確認なしの終了) に次のことがありました。\n\n" +
           reports;
}

}  // namespace platform
