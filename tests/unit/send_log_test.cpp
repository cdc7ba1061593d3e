// The send log and the kept copies under writes that stop short (a full disk,
// here a file size limit in a child process) and under senders that append at
// the same time.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/send_log.h"

using namespace wingtap;
using testsupport::Sjis;

namespace fs = std::filesystem;

namespace {

SendRequest Request(const std::string& nameUtf8) {
    SendRequest r;
    std::memset(&r, 0, sizeof r);
    common::SetFieldText(r.recipientName, Sjis(nameUtf8));
    common::SetFieldText(r.recipientAddress, "you@example.jp");
    common::SetFieldText(r.title, Sjis("会議"));
    common::SetFieldText(r.textFile, "/data/body.txt");
    return r;
}

// Runs work in a child process whose files may not grow past limit bytes (a
// write that would is cut short, as on a full disk) and returns its exit code.
int InChildWithFileLimit(rlim_t limit, const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const time_t kStamp = common::MakeLocalTime(2024, 3, 9, 7, 5, 0);

}  // namespace

TEST(SendLog, AnEntryThatDoesNotFitLeavesTheLogAsItWas) {
    TempDir dir;
    fs::create_directory(dir / "log");
    ASSERT_TRUE(AppendSendLog(dir.path(), AttemptResult::Sent, kStamp, Request("一郎"), nullptr));
    const std::string before = dir.Read("log/Wingtap_202403.txt");
    const std::string entry = SendLogEntry(AttemptResult::Sent, kStamp, Request("二郎"));
    ASSERT_GT(entry.size(), 100u);

    // Room for 100 bytes of the next entry, not for all of it.
    const int rc = InChildWithFileLimit(before.size() + 100, [&] {
        common::FileError err;
        const bool ok = AppendSendLog(dir.path(), AttemptResult::Sent, kStamp, Request("二郎"), &err);
        return ok ? 1 : (err.path.ends_with("Wingtap_202403.txt") && err.writing ? 0 : 2);
    });
    EXPECT_EQ(0, rc) << "1: reported as written, 2: the error does not name the log";
    EXPECT_EQ(before, dir.Read("log/Wingtap_202403.txt"));

    // With room again the entry follows the old ones whole.
    ASSERT_TRUE(AppendSendLog(dir.path(), AttemptResult::Sent, kStamp, Request("二郎"), nullptr));
    EXPECT_EQ(before + entry, dir.Read("log/Wingtap_202403.txt"));
}

TEST(SendLog, AKeptCopyIsWholeOrAsItWas) {
    TempDir dir;
    fs::create_directory(dir / "keep");
    const std::string body(5000, 'x');
    const std::string name = "keep/20240309_070500(01)_一郎.txt";
    struct Case {
        const char* what;
        std::string existing;  // empty: no file before
    } cases[] = {{"new copy", ""}, {"appended copy", std::string(300, 'o')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / name);
        if (!c.existing.empty()) dir.Write(name, c.existing);
        const int rc = InChildWithFileLimit(c.existing.size() + 1000, [&] {
            common::FileError err;
            return WriteKeptCopy(dir.path(), 1, kStamp, body, Request("一郎"), &err) ? 1 : 0;
        });
        EXPECT_EQ(0, rc);
        if (c.existing.empty()) {
            EXPECT_FALSE(fs::exists(dir / name)) << "no empty or cut copy of a delivered mail";
        } else {
            EXPECT_EQ(c.existing, dir.Read(name));
        }
        // No temporary file stays in the folder.
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "keep")) ++files;
        EXPECT_EQ(c.existing.empty() ? 0u : 1u, files);

        ASSERT_TRUE(WriteKeptCopy(dir.path(), 1, kStamp, body, Request("一郎"), nullptr));
        EXPECT_EQ(c.existing + body, dir.Read(name));
    }
}

TEST(SendLog, SendersAppendingAtOnceNeverMixTheirEntries) {
    TempDir dir;
    fs::create_directory(dir / "log");
    constexpr int kWriters = 4;
    constexpr int kEntries = 150;
    std::map<std::string, int> expected;  // entry bytes -> how often
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEntries; ++i) {
            // Long titles make each entry span many pieces of a pipe-sized write.
            SendRequest r = Request("送信者" + std::to_string(w) + "-" + std::to_string(i));
            common::SetFieldText(r.title, std::string(250, static_cast<char>('a' + w)));
            ++expected[SendLogEntry(AttemptResult::Sent, kStamp, r)];
        }
    }
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        pids[w] = ::fork();
        if (pids[w] == 0) {
            for (int i = 0; i < kEntries; ++i) {
                SendRequest r = Request("送信者" + std::to_string(w) + "-" + std::to_string(i));
                common::SetFieldText(r.title, std::string(250, static_cast<char>('a' + w)));
                if (!AppendSendLog(dir.path(), AttemptResult::Sent, kStamp, r, nullptr)) ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The log is a sequence of whole entries, each one written once.
    const std::string log = dir.Read("log/Wingtap_202403.txt");
    size_t at = 0;
    int found = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n\r\n", at);
        ASSERT_NE(std::string::npos, end) << "a cut entry at byte " << at;
        const std::string entry = log.substr(at, end + 4 - at);
        auto it = expected.find(entry);
        ASSERT_TRUE(it != expected.end() && it->second > 0) << "a mixed entry at byte " << at;
        --it->second;
        ++found;
        at = end + 4;
    }
    EXPECT_EQ(kWriters * kEntries, found);
}

TEST(SendLog, AReasonIsALineOfItsOwnAfterTheAttachmentLine) {
    const time_t stamp = common::MakeLocalTime(2024, 3, 9, 7, 5, 0);
    const std::string withReason =
        SendLogEntry(LogMark::Failed, stamp, Request("山田"), "550 5.1.1 <you@example.jp>: unknown\r\nuser");
    const std::string plain = SendLogEntry(LogMark::Failed, stamp, Request("山田"));
    // The entry without a reason is the one with it, less the reason's line.
    const std::string reasonLine = Sjis("　　　　理由: ") + "550 5.1.1 <you@example.jp>: unknown  user\r\n";
    ASSERT_EQ(plain.substr(plain.size() - 4), "\r\n\r\n");
    EXPECT_EQ(withReason, plain.substr(0, plain.size() - 2) + reasonLine + "\r\n");
}
