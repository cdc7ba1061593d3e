// The shell's "open": start a program, or hand a file, folder or web address to
// the program associated with it.
//
// - A regular file that we may execute is started directly. Its argument text is
//   split the way a POSIX shell splits words (blanks separate, '...' and "..."
//   quote, a backslash escapes), but no shell ever runs: nothing in the text is
//   expanded or interpreted.
// - Anything else (a document, a folder, an http(s) address, a file:// address
//   of a file that exists) goes to xdg-open.
//
// The caller does not wait for the started process, and it never stays behind
// as our zombie (a detached thread collects it when it ends). The
// window show mode is passed on in the environment variable PLATFORM_SHOW_WINDOW
// ("normal", "minimized", "maximized"); our own programs honour it.
//
// Results follow the old convention of the shell call: greater than 32 is
// success, 32 or less an error code (kShellFileNotFound and so on).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ShowMode { Normal, Minimized, Maximized };

constexpr int kShellOk = 42;  // any value > 32 means success
constexpr int kShellOutOfResources = 0;
constexpr int kShellFileNotFound = 2;
constexpr int kShellPathNotFound = 3;
constexpr int kShellAccessDenied = 5;
constexpr int kShellBadFormat = 11;
constexpr int kShellNoAssociation = 31;

inline bool ShellOpenSucceeded(int result) { return result > 32; }

constexpr char kShowWindowEnv[] = "PLATFORM_SHOW_WINDOW";
const char* ShowModeName(ShowMode mode);
// The show mode our own programs were started with (Normal when none was given).
ShowMode StartupShowMode();

// Splits an argument text into words like a POSIX shell, without expansions.
// nullopt when a quote is left open.
std::optional<std::vector<std::string>> SplitShellWords(std::string_view text);

// Why SplitShellWords refuses text, for the user (UTF-8): which quote is left
// open and where, and how to write a quote that is meant as a character.
// Empty when the text can be split.
std::string ShellWordsProblem(std::string_view text);

// The rule of the argument text, for help texts (UTF-8, one paragraph).
extern const char kShellWordsRule[];

// A file:// address for an absolute path: every byte but the letters, digits,
// "-._~" and "/" is written %XX, so that any path (blanks, '#', '%', bytes that
// are not UTF-8) comes back unchanged from PathFromFileUrl.
std::string FileUrlFromPath(const std::string& path);
// The local path of a file:// address (an empty host or "localhost"), its %XX
// decoded; nullopt for another scheme or host, a bad or NUL escape, or a
// relative path.
std::optional<std::string> PathFromFileUrl(std::string_view url);

// Opens file (see above). params are used only when the file is started
// directly; workDir empty keeps ours. Params that cannot be split give
// kShellBadFormat and start nothing.
int ShellOpen(const std::string& file, const std::string& params = std::string(),
              ShowMode show = ShowMode::Normal, const std::string& workDir = std::string());

// The shell as the windows use it, so that tests can stand in for it.
class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    virtual int Open(const std::string& file, const std::string& params, ShowMode show) = 0;
};

class SystemShellOpener final : public IShellOpener {
public:
    int Open(const std::string& file, const std::string& params, ShowMode show) override {
        return ShellOpen(file, params, show);
    }
    static SystemShellOpener& Instance();
};

}  // namespace platform
