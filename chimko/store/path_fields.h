// The path fields of the records: Shift-JIS texts of a fixed size that name
// files of the file system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace chimko {

// Shift-JIS text of a path field -> file-system path. An absolute path is taken
// as it is; a relative one (also an empty one) lies in folder; a path carried
// over from Windows ("C:\...\name") is looked for by its file name in folder.
// folder is the data folder for the user's files and the program folder for the
// mail sender folder (see ProgramFolders).
std::string PathFromField(std::string_view sjis, const std::string& folder);

// The Shift-JIS text of a file-system path for a record field of fieldSize
// bytes (terminator included), or nothing when the field cannot hold the path
// exactly: bytes that are not UTF-8, a character outside Shift-JIS or one that
// would not convert back to itself, or a text longer than fieldSize - 1 bytes.
std::optional<std::string> PathFieldText(std::string_view path, size_t fieldSize);

}  // namespace chimko
