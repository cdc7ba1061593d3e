// The password and token commands: the first line of standard output is the
// secret; the words are split without a shell; standard input is empty; a
// failure or a time-out gives a problem text with the command's own message and
// nothing of its output.
#include "wingtap/engine/secret_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/sjis_text.h"
#include "support/temp_dir.h"

using testsupport::Sjis;
using wingtap::RunSecretCommand;
using wingtap::SecretCommandProblem;

TEST(SecretCommand, TakesTheFirstLineOfStandardOutput) {
    struct Case {
        const char* command;
        const char* secret;
    } cases[] = {
        {"printf 'pw-1\\nsecond line\\n'", "pw-1"},
        {"printf 'crlf\\r\\nmore\\r\\n'", "crlf"},
        {"printf 'no line end'", "no line end"},
        // No shell: a semicolon, a dollar and a glob are only characters.
        {"printf '%s\\n' 'a b;$HOME *'", "a b;$HOME *"},
        {"printf %s\\\\n \"dq \\\"x\\\"\"", "dq \"x\""},
        // Standard input is /dev/null: reading it ends at once.
        {"sh -c 'if read x; then echo got; else echo empty-stdin; fi'", "empty-stdin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = RunSecretCommand(c.command, "パスワードコマンド");
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(r.secret, c.secret);
        EXPECT_TRUE(r.problem.empty());
    }
}

TEST(SecretCommand, LongTokenComesWhole) {
    const std::string token(4000, 'T');
    const auto r = RunSecretCommand("printf '%s\\n' " + token + " ignored", "トークンコマンド");
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.secret, token);
}

TEST(SecretCommand, FailuresSayWhyAndNeverShowTheOutput) {
    TempDir dir;
    struct Case {
        std::string command;
        std::string inProblem;
    } cases[] = {
        {"sh -c 'echo leaked-secret; echo \"token expired: run the helper again\" >&2; exit 3'",
         "終了コード 3 で終わりました: token expired: run the helper again"},
        {"sh -c 'echo leaked-secret; kill -9 $$'", "シグナル 9"},
        {"printf '\\nleaked-secret\\n'", "1 行目が空です"},
        {"true", "1 行目が空です"},
        {"printf 'leaked\\rsecret\\n'", "CR または NUL"},
        {"/nonexistent/helper --token", "「/nonexistent/helper」を起動できません"},
        {dir / "not-executable", "を起動できません"},
        {"printf 'open", "閉じていません"},
        {"", "コマンドが設定されていません"},
        {"   ", "コマンドが空です"},
    };
    dir.Write("not-executable", "#!/bin/sh\necho x\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = RunSecretCommand(c.command, "トークンコマンド");
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.secret.empty());
        EXPECT_NE(r.problem.find("トークンコマンド"), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find(c.inProblem), std::string::npos) << r.problem;
        EXPECT_EQ(r.problem.find("leaked"), std::string::npos) << r.problem;
        EXPECT_EQ(r.problem.find('\n'), std::string::npos) << r.problem;
    }
}

TEST(SecretCommand, TimeLimitEndsTheCommandAndWhatItStarted) {
    using namespace std::chrono;
    TempDir dir;
    const std::string marker = dir / "still-running";
    // The child it leaves behind would write the marker after 1.5 s: the time
    // limit must end the whole group, not only the program started.
    const std::string command =
        "sh -c '(sleep 1.5; echo late > " + marker + ") & echo leaked-secret-early; sleep 20'";
    const auto start = steady_clock::now();
    const auto r = RunSecretCommand(command, "トークンコマンド", milliseconds(300));
    const auto took = steady_clock::now() - start;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.secret.empty());
    EXPECT_NE(r.problem.find("300 ミリ秒以内に終わりませんでした"), std::string::npos) << r.problem;
    EXPECT_EQ(r.problem.find("leaked"), std::string::npos);
    EXPECT_LT(took, seconds(3));
    std::this_thread::sleep_for(seconds(2));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SecretCommand, ShiftJisTextIsRunAsUtf8Words) {
    const auto r = RunSecretCommand(Sjis("printf '%s\\n' 'パス ワード'"), "パスワードコマンド");
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.secret, "パス ワード");  // the program's own bytes, as it printed them
}

TEST(SecretCommand, ProblemOfATextForTheSettingsChecks) {
    EXPECT_EQ(SecretCommandProblem(""), "");
    EXPECT_EQ(SecretCommandProblem("pass show mail/smtp"), "");
    EXPECT_NE(SecretCommandProblem("pass show 'mail"), "");
    EXPECT_NE(SecretCommandProblem("  "), "");
    EXPECT_NE(SecretCommandProblem(std::string("\x81", 1)), "");  // half a Shift-JIS character
}
