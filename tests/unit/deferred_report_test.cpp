// The report an unattended exit keeps for the next start: read as a file of
// the program's own (never through a link, never anything but a regular
// file), at most its limit shown with the whole kept aside, and gone before
// it is shown; writing it never goes through a link or waits at a pipe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/unattended.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The files beside the report that a long one was moved to.
std::vector<std::string> KeptAside(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("Chimko-exit-messages-") && name.ends_with(".txt"))
            out.push_back(e.path().string());
    }
    return out;
}

TEST(DeferredReport, AShortReportIsTakenOnceAndRemoved) {
    TempDir dir;
    const std::string path = dir / "Chimko-exit-messages.txt";
    dir.Write("Chimko-exit-messages.txt", "first\n\nsecond\n\n");
    EXPECT_EQ(platform::TakeDeferredReport(path), "first\n\nsecond");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(platform::TakeDeferredReport(path), "");
}

TEST(DeferredReport, ALinkIsNeverFollowedAndIsRemovedAlone) {
    TempDir dir;
    dir.Write("secret", "the first line of somebody's secret\n");
    ::chmod((dir / "secret").c_str(), 0600);
    const std::string path = dir / "Chimko-exit-messages.txt";
    for (const std::string target : {dir / "secret", dir / "gone/nothing"}) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        const std::string text = platform::TakeDeferredReport(path);
        EXPECT_EQ(text.find("secret\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("somebody"), std::string::npos) << text;
        EXPECT_NE(text.find("シンボリックリンク"), std::string::npos) << text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_FALSE(Exists(path)) << target;
    }
    EXPECT_EQ(dir.Read("secret"), "the first line of somebody's secret\n");
}

TEST(DeferredReport, APipeOrAFolderIsNotReadAndSaysSo) {
    TempDir dir;
    const std::string path = dir / "Chimko-exit-messages.txt";
    for (const bool pipe : {true, false}) {
        ASSERT_EQ(pipe ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
        // Returns at once for a pipe with no writer.
        const std::string text = platform::TakeDeferredReport(path);
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_TRUE(Exists(path));
        // Nor does a report written now wait at the pipe or go into it.
        platform::SetDeferredReportFile(path);
        platform::ReportUnattended("Chimko", "a message");
        platform::SetDeferredReportFile({});
        ::remove(path.c_str());
    }
}

TEST(DeferredReport, ALongReportIsCutAtALineAndKeptWholeAside) {
    TempDir dir;
    const std::string path = dir / "Chimko-exit-messages.txt";
    // Lines of 100 bytes with Japanese text, over ten times the limit.
    std::string line = "ファイルを書き込めませんでした ";
    line += std::string(99 - line.size(), 'x') + "\n";
    std::string whole;
    while (whole.size() < 10 * platform::kDeferredReportMaxBytes) whole += line;
    dir.Write("Chimko-exit-messages.txt", whole);

    const std::string text = platform::TakeDeferredReport(path);
    EXPECT_FALSE(Exists(path));
    const std::vector<std::string> kept = KeptAside(dir);
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream in(kept[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), whole);

    // The head, whole lines only, then a line that says so and names the kept file.
    const size_t note = text.rfind("\n\n(");
    ASSERT_NE(note, std::string::npos);
    const std::string head = text.substr(0, note);
    EXPECT_LE(head.size(), platform::kDeferredReportMaxBytes);
    EXPECT_GT(head.size(), platform::kDeferredReportMaxBytes - line.size());
    EXPECT_EQ(whole.substr(0, head.size() + 1), head + "\n");
    EXPECT_NE(text.find(kept[0], note), std::string::npos) << text.substr(note);
    EXPECT_NE(text.find(std::to_string(whole.size()), note), std::string::npos) << text.substr(note);

    // A second long report is kept beside the first, not over it.
    dir.Write("Chimko-exit-messages.txt", whole);
    platform::TakeDeferredReport(path);
    EXPECT_EQ(KeptAside(dir).size(), 2u);
}

TEST(DeferredReport, AReportOfOneLongLineIsCutBetweenCharacters) {
    TempDir dir;
    const std::string path = dir / "Chimko-exit-messages.txt";
    std::string whole = "x";
    while (whole.size() < 2 * platform::kDeferredReportMaxBytes) whole += "報";  // 3 bytes each
    dir.Write("Chimko-exit-messages.txt", whole);
    const std::string text = platform::TakeDeferredReport(path);
    const std::string head = text.substr(0, text.rfind("\n\n("));
    EXPECT_EQ(head.size() % 3, 1u);  // "x" and whole characters
    EXPECT_EQ(whole.substr(0, head.size()), head);
}

TEST(DeferredReport, WritingGoesToAFileOfItsOwnOnly) {
    TempDir dir;
    const std::string path = dir / "Chimko-exit-messages.txt";
    dir.Write("target", "");
    ASSERT_EQ(::symlink((dir / "target").c_str(), path.c_str()), 0);
    platform::SetDeferredReportFile(path);
    platform::ReportUnattended("Chimko", "through a link");
    EXPECT_EQ(dir.Read("target"), "");
    ::unlink(path.c_str());
    platform::ReportUnattended("Chimko", "kept");
    {
        // While an earlier report is shown, a new one goes to standard error only.
        const platform::DeferredReportFilePaused paused;
        platform::ReportUnattended("Chimko", "shown already");
    }
    platform::ReportUnattended("Chimko", "kept too");
    platform::SetDeferredReportFile({});
    EXPECT_EQ(dir.Read("Chimko-exit-messages.txt"), "kept\n\nkept too\n\n");
}

}  // namespace
