/*
 * Messages of an unwatched exit go to standard error first and then, once a path is set, to the
 * end of a report file that a later start reads and deletes. The flag is a lone atomic that
 * nothing here consults, so callers must ask for it and choose the reporting path themselves.
 */
#include "platform/unattended.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

    // The lock covers both the path and the append, so entries from two threads cannot mix within
    // the file.
    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (g_reportFile.empty()) return;
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link; the message then
    // stays on standard error alone.
    const int fd = ::open(g_reportFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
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
    if (!common::ReadFileBytes(path, bytes, nullptr)) return {};
    ::unlink(path.c_str());
    while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    return bytes;
}

std::string DeferredReportText(const std::string& reports) {
    return "前回の終了時 (シグナルやセッションの終了による、確認なしの終了) に次のことがありました。\n\n" +
           reports;
}

}  // namespace platform
