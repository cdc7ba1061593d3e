// Runs the password command or the token command of the transport settings and
// takes the secret it prints: the first line of its standard output.
//
// The command text (Shift-JIS, as stored) is split into words the way program
// parameters are (platform::SplitShellWords: blanks separate, quotes and a
// backslash as in a POSIX shell, nothing expanded); the first word is the
// program, looked up in PATH when it holds no "/". No shell ever runs. The
// command gets /dev/null as its standard input, so it cannot wait for a person
// at a terminal, inherits the environment (the desktop session's bus, an
// agent's socket) and runs in a process group of its own, which is killed
// whole when the time limit passes.
//
// The secret is never logged: what the caller may show or log is the problem
// text, built from the command's exit status and its standard error only.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace wingtap {

inline constexpr std::chrono::milliseconds kSecretCommandLimit = std::chrono::seconds(30);
// More standard output than this is not read on (a token of a few thousand
// characters fits many times over).
inline constexpr size_t kSecretOutputMax = 64 * 1024;

struct SecretCommandResult {
    bool ok = false;
    std::string secret;   // the first line of standard output, without CR LF; empty unless ok
    std::string problem;  // UTF-8, one line, unless ok; holds nothing of the standard output
    void Wipe();
    SecretCommandResult() = default;
    SecretCommandResult(SecretCommandResult&&) = default;
    SecretCommandResult& operator=(SecretCommandResult&&) = default;
    ~SecretCommandResult() { Wipe(); }
};

// Runs commandSjis (see above) and waits for it at most limit. It fails when
// the text cannot be split or is empty, the program cannot be started, the
// limit passes (the group is killed), it ends by a signal or with a status
// other than 0, or its first line is empty or holds a CR or NUL. what names the
// command in the problem text ("パスワードコマンド", "トークンコマンド").
SecretCommandResult RunSecretCommand(std::string_view commandSjis, std::string_view what,
                                     std::chrono::milliseconds limit = kSecretCommandLimit);

// Why a command text cannot be used, for the user (UTF-8); empty when it can
// (an empty text too: no command).
std::string SecretCommandProblem(std::string_view commandSjis);

}  // namespace wingtap
