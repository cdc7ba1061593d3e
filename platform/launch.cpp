/*
 * Starts programs and opens documents or web addresses, reporting the outcome as one of the kShell
 * result codes. ShellOpen decides by the kind of file: an executable is run directly with its
 * parameters split by SplitShellWords, and anything else is handed to xdg-open, found through
 * PATH. Both ways end in SpawnDetached, whose errno ResultFromErrno translates. The show mode
 * travels to the child in an environment variable, which StartupShowMode reads on the other side.
 * ShellWordsProblem explains a parameter text that SplitShellWords refuses, so the two must keep
 * the same quoting rules.
 */
#include "platform/launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

namespace {

int ResultFromErrno(int err) {
    switch (err) {
        case ENOENT: return kShellFileNotFound;
        case ENOTDIR: return kShellPathNotFound;
        case EACCES:
        case EPERM: return kShellAccessDenied;
        case ENOEXEC: return kShellBadFormat;
        default: return kShellOutOfResources;
    }
}

// The regular-file test matters because folders usually carry the execute bit too: without it
// ShellOpen would try to run a folder instead of passing it to the opener.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool IsWebAddress(std::string_view s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

constexpr std::string_view kFileScheme = "file://";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        // Without a further colon, substr takes the whole remainder, so the last folder is tried
        // before the search gives up.
        const std::string_view dir = dirs.substr(0, colon);
        std::string candidate;
        // An empty element of PATH stands for the current folder: "/bin:" searches /bin and then
        // ".".
        candidate.append(dir.empty() ? std::string_view(".") : dir);
        candidate.push_back('/');
        candidate.append(name);
        if (IsExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::string();
        dirs.remove_prefix(colon + 1);
    }
}

// Our environment with the show mode set.
std::vector<std::string> ChildEnvironment(ShowMode show) {
    std::vector<std::string> env;
    const std::string prefix = std::string(kShowWindowEnv) + "=";
    for (char** e = environ; e && *e; ++e) {
        // An inherited show mode is dropped before the new one is added; with two entries of the
        // same name the child could read the old one.
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    }
    env.push_back(prefix + ShowModeName(show));
    return env;
}

// The result points into the given strings and ends with the null that exec expects. The strings
// must stay alive and unchanged while it is in use.
std::vector<char*> CArray(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts path with args (args[0] included) in a session of its own, with the
// default signal dispositions and no blocked signals. posix_spawn starts the
// child without copying our address space (a vfork-style clone), which keeps a
// bell's program start to a fraction of a millisecond however large the
// program is, and reports a failed exec through its result. A detached thread
// waits for the child, so it never stays behind as our zombie.
// Returns 0 when exec succeeded, else the errno of the failure.
int SpawnDetached(const std::string& path, std::vector<std::string> args, std::vector<std::string> env,
                  const std::string& workDir) {
    std::vector<char*> argv = CArray(args);
    std::vector<char*> envp = CArray(env);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive exec, so both the mask and the dispositions are reset;
    // otherwise the new program would inherit ours.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The folder change takes place in the child only, so our own working directory stays as it
    // is. If it fails, posix_spawn returns that error just as it does for a failed exec.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return err;
    // pid is captured by value because the thread outlives this call. Waiting for this one pid
    // leaves our other children to whoever waits for them.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

}  // namespace

const char* ShowModeName(ShowMode mode) {
    switch (mode) {
        case ShowMode::Minimized: return "minimized";
        case ShowMode::Maximized: return "maximized";
        case ShowMode::Normal: break;
    }
    return "normal";
}

// A missing or unknown value gives Normal, so a program started without ShellOpen opens its window
// as usual.
ShowMode StartupShowMode() {
    const char* v = std::getenv(kShowWindowEnv);
    if (v && std::strcmp(v, "minimized") == 0) return ShowMode::Minimized;
    if (v && std::strcmp(v, "maximized") == 0) return ShowMode::Maximized;
    return ShowMode::Normal;
}

// Splits by a small part of the shell's rules: blanks, both kinds of quotes and the backslash,
// with no expansion of variables or wildcards. Adjacent pieces join into one word, so a"b c"d
// gives the single word ab cd. An unclosed quote gives nullopt, while an empty text gives an empty
// list.
std::optional<std::vector<std::string>> SplitShellWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        // Set before the quotes are looked at, so that '' or "" yields an empty argument instead
        // of vanishing.
        inWord = true;
        if (c == '\'') {
            size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '"') {
            ++i;
            while (true) {
                if (i >= text.size()) return std::nullopt;
                char d = text[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                // Inside double quotes a backslash escapes only these.
                if (d == '\\' && i + 1 < text.size() && std::strchr("\"\\$`", text[i + 1]) != nullptr) {
                    word += text[i + 1];
                    i += 2;
                    continue;
                }
                word += d;
                ++i;
            }
        } else if (c == '\\') {
            if (i + 1 < text.size()) word += text[i + 1];
            i += 2;
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

const char kShellWordsRule[] =
    "パラメータは空白で区切られます。空白を含む値は \"...\" または '...' で囲み、"
    "引用符そのものは \\' や \\\" のように前に \\ を付けて書きます。"
    "閉じていない引用符があるとプログラムは起動されません。";

std::string ShellWordsProblem(std::string_view text) {
    // The same walk as SplitShellWords, remembering where a quote opened.
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) break;
            i = end + 1;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') {
                // Skipping two bytes keeps an escaped quote from closing the string. For other
                // characters this agrees with SplitShellWords, since neither of the two bytes
                // could have closed it.
                j += (text[j] == '\\' && j + 1 < text.size()) ? 2 : 1;
            }
            if (j >= text.size()) break;
            i = j + 1;
        } else if (c == '\\') {
            i += 2;
        } else {
            ++i;
        }
    }
    // A break above leaves i on the opening quote, while a complete walk ends at the size, or one
    // past it after a final backslash.
    if (i >= text.size()) return std::string();
    const std::string quote(1, text[i]);
    size_t column = 1;  // in characters of the UTF-8 text
    for (size_t k = 0; k < i; ++k) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted: for あ" the quote is at byte offset
        // 3 but in column 2.
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
    }
    return "パラメータ「" + std::string(text) + "」の " + std::to_string(column) + " 文字目の引用符 " +
           quote + " が閉じていません。引用符そのものを渡すときは \\" + quote + " と書いてください。";
}

std::string FileUrlFromPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url(kFileScheme);
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            std::strchr("-._~/", c) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 0x0F];
        }
    }
    return url;
}

std::optional<std::string> PathFromFileUrl(std::string_view url) {
    if (url.substr(0, kFileScheme.size()) != kFileScheme) return std::nullopt;
    url.remove_prefix(kFileScheme.size());
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    url.remove_prefix(slash);
    // The query and fragment are cut off before decoding, so an escaped %3F or %23 remains part of
    // the file name.
    url = url.substr(0, url.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        const int high = i + 2 < url.size() ? HexValue(url[i + 1]) : -1;
        const int low = i + 2 < url.size() ? HexValue(url[i + 2]) : -1;
        // %00 is refused along with broken escapes, because a zero byte would end the path early
        // in calls such as stat.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

int ShellOpen(const std::string& file, const std::string& params, ShowMode show, const std::string& workDir) {
    if (file.empty()) return kShellFileNotFound;
    std::vector<std::string> env = ChildEnvironment(show);
    if (IsExecutableFile(file)) {
        auto words = SplitShellWords(params);
        // An unclosed quote stops the start here, before any process is created; ShellWordsProblem
        // can give the user the reason.
        if (!words) return kShellBadFormat;
        std::vector<std::string> args;
        args.push_back(file);
        args.insert(args.end(), words->begin(), words->end());
        int err = SpawnDetached(file, std::move(args), std::move(env), workDir);
        return err ? ResultFromErrno(err) : kShellOk;
    }
    if (file.rfind(kFileScheme, 0) == 0) {
        // A file:// address goes to the opener as it is, once its file is known to be there.
        const std::optional<std::string> local = PathFromFileUrl(file);
        if (!local) return kShellFileNotFound;
        struct stat st {};
        if (::stat(local->c_str(), &st) != 0) return ResultFromErrno(errno);
    } else if (!IsWebAddress(file)) {
        struct stat st {};
        // The file is checked first because SpawnDetached reports only whether the opener itself
        // started. A missing document would otherwise count as a success.
        if (::stat(file.c_str(), &st) != 0) return ResultFromErrno(errno);
    }
    const std::string opener = FindInPath("xdg-open");
    if (opener.empty()) return kShellNoAssociation;
    // params is not used on this path: the opener receives just its own name and the file or
    // address, as one argument that needs no quoting.
    int err = SpawnDetached(opener, {opener, file}, std::move(env), workDir);
    return err ? ResultFromErrno(err) : kShellOk;
}

SystemShellOpener& SystemShellOpener::Instance() {
    static SystemShellOpener instance;
    return instance;
}

}  // namespace platform
