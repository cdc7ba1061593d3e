// Where the programs keep their files. Next to their executables when that
// folder can be written (the way they have always been used: copy the files in
// and run); when it exists but cannot be written, as in a system-wide install,
// in the user's data folder $XDG_DATA_HOME/chimko/, which Chimko and Wingtap
// share. The executables' folder stays where Chimko finds Wingtap.
#pragma once

#include <optional>
#include <string>

namespace common {

// Name of the shared folder under the user's data home.
inline constexpr char kDataFolderName[] = "chimko";

enum class FolderAccess {
    Writable,  // files can be created in it
    ReadOnly,  // it exists, but files cannot be created in it (permissions, read-only mount)
    Missing,   // it does not exist or is not a folder
};

// What the choice depends on; DataFolderFor gathers it for this process.
struct DataFolderFacts {
    std::string programFolder;  // the executable's folder, ending with '/'
    FolderAccess access = FolderAccess::Writable;
    std::optional<std::string> xdgDataHome;  // $XDG_DATA_HOME when set
    std::optional<std::string> home;         // $HOME when set
    std::string accountHome;                 // home folder of the user's account, "" when unknown
};

// The folder for the files, ending with '/':
// - the program folder itself unless it is read-only (a missing folder is kept,
//   so that writing there fails and names it, as it always has);
// - else $XDG_DATA_HOME/chimko/ when XDG_DATA_HOME is an absolute path (an empty
//   or relative one is ignored, as the XDG base directory rules ask);
// - else <home>/.local/share/chimko/, home being $HOME when it is absolute, else
//   the account's home folder;
// - else (no home at all) the program folder.
std::string ChooseDataFolder(const DataFolderFacts& facts);

// ChooseDataFolder with the facts of this process: access(W_OK) on the folder
// (so for root, who may write anywhere, a folder is read-only only on a
// read-only mount), the environment, the account's passwd entry.
std::string DataFolderFor(const std::string& programFolder);

// Creates the folder when it is missing, with every missing folder on the way
// getting permissions 0700 (the sender settings in it hold a password);
// folders that exist are left as they are. True when it exists afterwards.
bool EnsureDataFolder(const std::string& folder);

// The lines of --help that say where the program is and where its files are
// (UTF-8; the folders as the system gives them). oldFiles names the files a
// user brings over from an earlier installation.
std::string FoldersHelpText(const std::string& programFolder, const std::string& dataFolder,
                            const std::string& oldFiles);

}  // namespace common
