// Files as both programs use them: size and existence tests, whole-file reads,
// and atomic replacement on every write.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>

namespace common {

// Size of a file as the programs test it: 0 when it is absent, not a regular
// file, or cannot be opened for reading.
int64_t FileSize(const std::string& path);

// True when something exists at the path (the attribute test before use).
bool FileExists(const std::string& path);

struct FileError {
    int err = 0;  // errno value
    std::string path;
    bool writing = false;
};

// Reads a whole file. On failure returns false and fills err.
bool ReadFileBytes(const std::string& path, std::string& out, FileError* err);

// Replaces the file atomically: the data goes into an unnamed temporary file in
// the same folder (O_TMPFILE), is flushed, gets a temporary name and is renamed
// over the target, so a kill leaves either the old or the new file, complete.
// Where the file system has no unnamed files, a named temporary file
// (".<name>.XXXXXX") is written instead. A symbolic link is followed to its
// target, and the target's permissions are kept. A new file gets newFileMode
// (before umask for the default, exactly for an explicit mode such as 0600).
bool AtomicWriteFile(const std::string& path, const std::string& data, FileError* err,
                     std::optional<mode_t> newFileMode = std::nullopt);

// The same for a file that holds a secret: a new file gets 0600, and a file it
// replaces keeps only its owner's permission bits, so the new contents are
// never readable by group or others, not even for a moment.
bool AtomicWriteOwnerOnlyFile(const std::string& path, const std::string& data, FileError* err);

// Removes the temporary files of AtomicWriteFile for this path that a killed
// process left behind: regular files of the user named "." + the target's file
// name + "." + six letters or digits, next to the target (symbolic links
// followed). Returns how many were removed.
int RemoveStaleTemporaries(const std::string& path);

// Japanese message for the user, naming the file (UTF-8).
std::string FileErrorMessage(const FileError& e);

// "/dir/name.ext" -> "/dir/"; "name" -> "".
std::string FolderOf(const std::string& path);
// "/dir/name.ext" -> "name".
std::string BaseNameOf(const std::string& path);
// "/dir/name.ext" -> "name.ext".
std::string FileNameOf(const std::string& path);

}  // namespace common
