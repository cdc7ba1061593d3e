/*
 * Starts a configured program directly, without a shell, and turns its exit status and two output
 * pipes into either a secret or a one-line problem text. The command text is checked and split,
 * the child is spawned, then one loop reads both pipes while it watches for the exit and the
 * deadline. The output is looked at only after an exit with status 0. Failures after the check
 * leave through one lambda, which empties the way for the problem text, and the pipe ends close by
 * scope.
 */
#include "wingtap/engine/secret_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/secret_wipe.h"
#include "common/sjis.h"
#include "platform/launch.h"

extern char** environ;

namespace wingtap {

namespace {

// The first line of what the command said on standard error, fit for one log
// line: control characters become blanks, at most 200 bytes (cut before a
// UTF-8 continuation byte).
std::string MessageLine(const std::string& err) {
    size_t start = 0;
    std::string line;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        line = err.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Blank lines are passed over, so " \r\nbad key\n" gives "bad key". When there are only
        // blank lines the result is empty.
        if (!line.empty()) break;
        start = end + 1;
    }
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    constexpr size_t kMax = 200;
    if (line.size() > kMax) {
        // A character in bytes 199 to 201 makes line[200] a continuation byte; cut steps back to
        // 199, its lead byte, and the whole character goes. The dots come on top of the 200 bytes.
        size_t cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
        line += "...";
    }
    return line;
}

struct Pipe {
    int fd[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the started program; the copies made by dup2 on
    // 1 and 2 do not carry the flag and stay open there.
    bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void CloseEnd(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        // The -1 lets the destructor run after an early close without closing a number that may
        // since belong to another file.
        fd[i] = -1;
    }
    ~Pipe() {
        CloseEnd(0);
        CloseEnd(1);
    }
};

// 30000 ms reads "30 秒", while 1500 ms stays "1500 ミリ秒" so that no fraction is lost.
std::string SecondsText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " 秒";
    return std::to_string(ms) + " ミリ秒";
}

}  // namespace

void SecretCommandResult::Wipe() { common::WipeSecret(secret); }

std::string SecretCommandProblem(std::string_view commandSjis) {
    // No command counts as no problem here; RunSecretCommand tests for the empty text itself and
    // refuses it.
    if (commandSjis.empty()) return {};
    const common::SjisResult utf8 = common::SjisToUtf8(commandSjis);
    if (!utf8.ok) return "コマンドに Shift-JIS でない文字が含まれています。";
    const std::string words = platform::ShellWordsProblem(utf8.text);
    if (!words.empty()) return words;
    const auto split = platform::SplitShellWords(utf8.text);
    if (!split || split->empty()) return "コマンドが空です。";
    return {};
}

SecretCommandResult RunSecretCommand(std::string_view commandSjis, std::string_view what,
                                     std::chrono::milliseconds limit) {
    SecretCommandResult result;
    const std::string name(what);
    auto fail = [&](std::string text) {
        result.ok = false;
        common::WipeSecret(result.secret);
        result.problem = std::move(text);
        // The move is spelled out because result is captured by reference and its type cannot be
        // copied.
        return std::move(result);
    };
    if (const std::string p = SecretCommandProblem(commandSjis); !p.empty() || commandSjis.empty())
        return fail(name +
                    "を実行できません: " + (p.empty() ? std::string("コマンドが設定されていません。") : p));
    // The optional can be dereferenced, and words[0] exists, because SecretCommandProblem has
    // already split the same text into at least one word.
    const std::vector<std::string> words = *platform::SplitShellWords(common::SjisToUtf8(commandSjis).text);

    Pipe out, err;
    if (!out.Open() || !err.Open()) return fail(name + "を実行できません (" + std::strerror(errno) + ")");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that a time-out ends what it started too; the
    // signals as a fresh program expects them, whatever this thread blocks.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    // The mask, the default signals and the group set above take effect only through these flags.
    // Group 0 makes the child's pid its group id, which the kill below relies on.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // argv points into words, which must stay unchanged until the spawn call returns.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While this process held a write end, read would never report the end of the output.
    out.CloseEnd(1);
    err.CloseEnd(1);
    if (spawnError != 0)
        return fail(name + "「" + words[0] + "」を起動できません (" + std::strerror(spawnError) + ")");

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string stdoutText, stderrText;
    bool outOpen = true, errOpen = true;
    std::optional<int> status;
    char buf[4096];
    auto readFrom = [&](int fd, std::string& into, size_t cap, bool& open) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // Bytes beyond cap are read but dropped, so a talkative command does not block on a
            // full pipe. With cap 4096 and 4000 held, a read of 300 appends 96.
            into.append(buf, std::min(static_cast<size_t>(n), cap - std::min(cap, into.size())));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            open = false;
        }
    };
    bool timedOut = false;
    for (;;) {
        // Once the status is known the child is reaped, and its pid must not be waited for again.
        if (!status) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) status = st;
        }
        // Once it has ended, what is already in the pipes is read and no more
        // is waited for (a program it left behind may keep them open).
        const bool ended = status.has_value();
        if (ended && !outOpen && !errOpen) break;
        const auto now = std::chrono::steady_clock::now();
        if (!ended && now >= deadline) {
            timedOut = true;
            break;
        }
        // poll ignores a negative descriptor, so a closed pipe drops out of the wait.
        pollfd fds[2] = {{outOpen ? out.fd[0] : -1, POLLIN, 0}, {errOpen ? err.fd[0] : -1, POLLIN, 0}};
        // An exit does not itself wake poll, so a running child is checked again at least about
        // every 20 ms.
        const int wait = ended ? 0 : 20;
        const int n = ::poll(fds, 2, wait);
        if (n <= 0) {
            if (ended) break;
            continue;
        }
        // Any event leads to a read, since a hang-up without data is also how the end of the
        // output shows.
        if (fds[0].revents) readFrom(out.fd[0], stdoutText, kSecretOutputMax, outOpen);
        if (fds[1].revents) readFrom(err.fd[0], stderrText, 4096, errOpen);
    }
    // Here the child has not been reaped, so pid still names it and its group; the wait after the
    // kill collects it.
    if (timedOut) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        common::WipeSecret(stdoutText);
        return fail(name + "「" + words[0] + "」が " + SecondsText(limit) + "以内に終わりませんでした");
    }
    const std::string message = MessageLine(stderrText);
    const std::string said = message.empty() ? std::string() : ": " + message;
    // status is set here: apart from the time-out, the loop ends only after the exit was seen.
    if (WIFSIGNALED(*status)) {
        common::WipeSecret(stdoutText);
        return fail(name + "「" + words[0] + "」がシグナル " + std::to_string(WTERMSIG(*status)) +
                    " で終わりました" + said);
    }
    if (WEXITSTATUS(*status) != 0) {
        common::WipeSecret(stdoutText);
        return fail(name + "「" + words[0] + "」が終了コード " + std::to_string(WEXITSTATUS(*status)) +
                    " で終わりました" + said);
    }
    size_t lineEnd = stdoutText.find('\n');
    if (lineEnd == std::string::npos) lineEnd = stdoutText.size();
    size_t len = lineEnd;
    // Only one CR goes: "abc\r\n" gives "abc", while "abc\r\r\n" keeps a CR and is refused below.
    if (len > 0 && stdoutText[len - 1] == '\r') --len;
    // A view into stdoutText, so that string is wiped only after the copy into result.secret.
    const std::string_view first(stdoutText.data(), len);
    if (first.empty()) {
        common::WipeSecret(stdoutText);
        return fail(name + "「" + words[0] + "」の出力の 1 行目が空です" + said);
    }
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    if (first.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
        common::WipeSecret(stdoutText);
        return fail(name + "「" + words[0] + "」の出力の 1 行目に使えない文字 (CR または NUL) があります");
    }
    result.ok = true;
    result.secret.assign(first);
    result.problem.clear();
    common::WipeSecret(stdoutText);
    return result;
}

}  // namespace wingtap
