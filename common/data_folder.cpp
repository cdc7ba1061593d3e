/*
 * Decides which folder holds the programs' files, creates it when needed and describes the choice
 * in the help text. DataFolderFor collects the facts from the system and ChooseDataFolder turns
 * them into a path without touching the system, so the rules can be exercised with made-up facts.
 * Choosing a folder does not create it: EnsureDataFolder does that and has to run before the first
 * file is written there. The folder strings end with '/', so a file name can be appended directly.
 */
#include "common/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace common {

namespace {

// False for an unset, an empty and a relative value alike, so callers need no separate test.
bool IsAbsolute(const std::optional<std::string>& path) { return path && path->starts_with('/'); }

// base (absolute) + "/chimko/", without doubling a trailing '/'.
std::string Under(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    // "/data//" becomes "/data/chimko/", and "/" is stripped to nothing and becomes "/chimko/".
    return base + "/" + kDataFolderName + "/";
}

FolderAccess AccessOf(const std::string& folder) {
    if (::access(folder.c_str(), W_OK) == 0) return FolderAccess::Writable;
    // Only a folder that is there but refuses writing moves the files; any other
    // failure keeps them where they were, so that it is reported on writing.
    return (errno == EACCES || errno == EROFS || errno == EPERM) ? FolderAccess::ReadOnly
                                                                 : FolderAccess::Missing;
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Returns an empty string when the account has no entry or the lookup fails, which
// ChooseDataFolder treats as no home.
std::string AccountHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::string();
    // pw_dir points into buf, so the text is copied into the returned string before buf is
    // released.
    return found->pw_dir;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ChooseDataFolder(const DataFolderFacts& facts) {
    if (facts.access != FolderAccess::ReadOnly) return facts.programFolder;
    if (IsAbsolute(facts.xdgDataHome)) return Under(*facts.xdgDataHome);
    std::string home;
    if (IsAbsolute(facts.home)) {
        home = *facts.home;
    } else if (facts.accountHome.starts_with('/')) {
        home = facts.accountHome;
    } else {
        return facts.programFolder;
    }
    while (!home.empty() && home.back() == '/') home.pop_back();
    // A home of "/" has been stripped to nothing by now and gives "/.local/share/chimko/".
    return Under(home + "/.local/share");
}

std::string DataFolderFor(const std::string& programFolder) {
    DataFolderFacts facts;
    facts.programFolder = programFolder;
    facts.access = AccessOf(programFolder);
    if (facts.access != FolderAccess::ReadOnly) return programFolder;
    facts.xdgDataHome = Environment("XDG_DATA_HOME");
    facts.home = Environment("HOME");
    // The account database is asked only when neither variable is usable, since ChooseDataFolder
    // looks at accountHome in that case alone.
    if (!IsAbsolute(facts.xdgDataHome) && !IsAbsolute(facts.home)) facts.accountHome = AccountHome();
    return ChooseDataFolder(facts);
}

bool EnsureDataFolder(const std::string& folder) {
    if (folder.empty()) return false;
    if (IsFolder(folder)) return true;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Each missing folder from the top down; one made meanwhile by another
    // process is taken as it is.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // For "/home/u/x" the parts are "/home", "/home/u" and, once find returns npos, the whole
        // path. The search starts at 1 so that the leading '/' does not yield an empty part.
        const std::string part = path.substr(0, end);
        if (!IsFolder(part)) {
            if (::mkdir(part.c_str(), 0700) == 0) {
                ::chmod(part.c_str(), 0700);  // whatever the umask took away
            } else if (errno != EEXIST || !IsFolder(part)) {
                return false;
            }
        }
        if (end == std::string::npos) break;
    }
    return IsFolder(folder);
}

std::string FoldersHelpText(const std::string& programFolder, const std::string& dataFolder,
                            const std::string& oldFiles) {
    std::string t = "\nプログラムフォルダー: " + programFolder + "\n";
    t += "データフォルダー:     " + dataFolder + "\n";
    if (dataFolder == programFolder) {
        t += "    (プログラムフォルダーに書き込めるので、ファイルはプログラムの隣に置きます)\n";
    } else {
        t += "    "
             "(プログラムフォルダーに書き込めないので、ファイルはユーザーごとのこのフォルダーに置きます)\n";
    }
    t += "以前の " + oldFiles + " はデータフォルダーにコピーすると引き継がれます。\n";
    return t;
}

}  // namespace common
