// Files as both programs use them: size and existence tests, whole-file reads,
// and atomic replacement on every write.
//
// Every file the programs read is opened through OpenForReading: without
// blocking on what the path names (a named pipe with no writer, a device) and
// accepted only when it is a regular file.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>

namespace common {

struct FileError {
    int err = 0;  // errno value
    std::string path;
    bool writing = false;
    // Something is at the path, but not a regular file (a named pipe, a
    // socket, a device; a folder also has err EISDIR): it is never read.
    bool notRegular = false;
    // The path is a symbolic link, and the reader takes only a file of its own.
    bool link = false;
};

// Opens a regular file for reading (O_CLOEXEC). The open itself never waits:
// a named pipe without a writer or a device is refused at once with
// notRegular, as is anything else that is not a regular file, and so is a
// folder. Returns the descriptor (in blocking mode) and, when size is given,
// the file's size; -1 with err filled on failure.
int OpenForReading(const std::string& path, FileError* err, int64_t* size = nullptr);

// The same for a file the program keeps for itself (its reports, its small
// settings files): a symbolic link is not followed but refused (err ELOOP,
// link set), so the file never shows what another file holds.
int OpenOwnFileForReading(const std::string& path, FileError* err, int64_t* size = nullptr);

// Reads at most maxBytes of such a file (OpenOwnFileForReading) into out;
// *wholeSize gets the file's size, which is larger than out when it was cut.
bool ReadOwnFileHead(const std::string& path, size_t maxBytes, std::string& out, FileError* err,
                     int64_t* wholeSize = nullptr);

// What a reader finds at a path before it reads.
struct FileProbe {
    bool exists = false;  // something is at the path
    int64_t size = 0;     // a regular file's size; 0 for anything else
    // Filled when something is there that cannot be read as a regular file
    // (not a regular file, or the open failed for a reason other than absence).
    FileError error;
    bool Refused() const { return error.err != 0 || error.notRegular; }
};
FileProbe ProbeFile(const std::string& path);

// Size of a file as the programs test it: 0 when it is absent, not a regular
// file, or cannot be opened for reading.
int64_t FileSize(const std::string& path);

// True when something exists at the path (the attribute test before use).
bool FileExists(const std::string& path);

// Reads a whole regular file (opened with OpenForReading). On failure returns
// false and fills err.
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

// A file that holds a secret and that others could read gets its owner's
// permission bits only (0644 becomes 0600), following a symbolic link to the
// file. Narrowed tells what was done; the old mode is kept in oldMode.
enum class NarrowResult { AlreadyPrivate, Narrowed, Failed, NotThere };
NarrowResult NarrowToOwner(const std::string& path, mode_t* oldMode = nullptr);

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
