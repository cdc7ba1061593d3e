#include "wingtap/engine/send_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/store/data_folders.h"

namespace wingtap {

namespace {

std::string Sjis(std::string_view utf8) { return common::Utf8ToSjisLossy(utf8); }

std::string Format(const char* format, time_t stamp) {
    std::tm tm = common::LocalTm(stamp);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

// Appends data to the file (created when missing) whole or not at all: under
// an exclusive lock, so that two senders appending at once never mix their
// entries, in one write at the end; a write that stops short (a full disk, a
// file size limit) is cut back to the old end, so no half entry stays behind.
bool AppendWhole(const std::string& path, std::string_view data, common::FileError* err) {
    auto fail = [&](int e, int fd) {
        if (fd >= 0) ::close(fd);
        if (err) *err = common::FileError{e, path, true};
        return false;
    };
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno, -1);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return fail(errno, fd);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno, fd);
    const off_t oldEnd = st.st_size;
    ssize_t w;
    do {
        w = ::write(fd, data.data(), data.size());
    } while (w < 0 && errno == EINTR);
    if (w != static_cast<ssize_t>(data.size())) {
        const int e = w < 0 ? errno : ENOSPC;
        if (w > 0) {
            // Shrinking needs no space; should it fail all the same, the
            // partial entry is what the error message reports.
            [[maybe_unused]] int rc = ::ftruncate(fd, oldEnd);
        }
        return fail(e, fd);
    }
    if (::close(fd) != 0) return fail(errno, -1);
    return true;
}

// Writes the kept copy whole or not at all: what the file held before (when
// it exists) and data go into a new file that replaces it at once; a write
// that fails leaves the old file (or none) and no temporary file. A lock on
// the folder keeps two senders that write the same name from losing one
// another's text.
bool WriteWholeCopy(const std::string& path, std::string_view data, common::FileError* err) {
    const std::string folder = common::FolderOf(path);
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        while (::flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    std::string text;
    bool ok = true;
    if (common::FileExists(path) && !common::ReadFileBytes(path, text, err)) ok = false;
    if (ok) {
        text.append(data);
        ok = common::AtomicWriteFile(path, text, err);
    }
    if (dirFd >= 0) ::close(dirFd);
    return ok;
}

}  // namespace

std::string SendLogEntry(AttemptResult result, time_t stamp, const SendRequest& request) {
    return SendLogEntry(result == AttemptResult::Sent ? LogMark::Sent : LogMark::Failed, stamp, request);
}

std::string SendLogEntry(LogMark mark, time_t stamp, const SendRequest& request,
                         std::string_view reasonSjis) {
    using common::FieldText;
    const char* marker = "☆ [送信成功]  ";
    switch (mark) {
        case LogMark::Sent: break;
        case LogMark::Failed: marker = "★ [送信失敗]  "; break;
        case LogMark::NotReached: marker = "★ [送信中断]  "; break;
        case LogMark::Unknown: marker = "△ [送信不明]  "; break;
        case LogMark::HadIt: marker = "○ [送信省略]  "; break;
    }
    std::string e;
    e += Sjis(marker);
    e += Sjis(Format("%Y年%m月%d日 %H時%M分%S秒\r\n", stamp));
    e += Sjis("　　　宛先名: ") + std::string(FieldText(request.recipientName)) + "\r\n";
    e += Sjis("宛先アドレス: ") + std::string(FieldText(request.recipientAddress)) + "\r\n";
    e += Sjis("　　タイトル: ") + std::string(FieldText(request.title)) + "\r\n";
    e += Sjis("本文ファイル: ") + std::string(FieldText(request.textFile)) + "\r\n";
    e += Sjis("添付ファイル: ") + std::string(FieldText(request.attachFile)) + "\r\n";
    if (!reasonSjis.empty()) {
        std::string reason(reasonSjis);
        for (char& c : reason) {
            if (c == '\r' || c == '\n' || c == '\0') c = ' ';
        }
        e += Sjis("　　　　理由: ") + reason + "\r\n";
    }
    e += "\r\n";
    return e;
}

std::string SendLogPath(const std::string& dataFolder, time_t stamp) {
    return LogFolderOf(dataFolder) + "Wingtap_" + Format("%Y%m", stamp) + ".txt";
}

bool AppendSendLog(const std::string& dataFolder, AttemptResult result, time_t stamp,
                   const SendRequest& request, common::FileError* err) {
    return AppendWhole(SendLogPath(dataFolder, stamp), SendLogEntry(result, stamp, request), err);
}

bool AppendSendLog(const std::string& dataFolder, LogMark mark, time_t stamp, const SendRequest& request,
                   common::FileError* err, std::string_view reasonSjis) {
    return AppendWhole(SendLogPath(dataFolder, stamp), SendLogEntry(mark, stamp, request, reasonSjis), err);
}

std::string KeptCopyFileName(time_t stamp, int counter, std::string_view recipientNameSjis) {
    // The date prefix makes every name a file of the keep folder itself, so
    // only what a file name cannot hold is replaced; dots stay as they are.
    std::string name = common::SjisToUtf8Lossy(recipientNameSjis);
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    char count[16];
    std::snprintf(count, sizeof count, "(%02d)_", counter);
    return Format("%Y%m%d_%H%M%S", stamp) + count + name + ".txt";
}

std::string KeptCopyPath(const std::string& dataFolder, time_t stamp, int counter,
                         std::string_view recipientNameSjis) {
    return KeepFolderOf(dataFolder) + KeptCopyFileName(stamp, counter, recipientNameSjis);
}

bool WriteKeptCopy(const std::string& dataFolder, int counter, time_t stamp, std::string_view bodyText,
                   const SendRequest& request, common::FileError* err) {
    const std::string path =
        KeptCopyPath(dataFolder, stamp, counter, common::FieldText(request.recipientName));
    return WriteWholeCopy(path, bodyText, err);
}

}  // namespace wingtap
