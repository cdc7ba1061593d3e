// Where Chimko's files are: the running executable's folder, the folder of the
// program's files, and the base name both file names start with.
#pragma once

#include <string>

namespace chimko {

struct ProgramFolders {
    // The executable's folder exactly as the system gave it (ending with '/'):
    // the mail sender folder of the options is taken against it.
    std::string programFolder;
    // The folder of the program's files (ending with '/'): the program folder
    // itself, or the user's data folder when that one cannot be written (see
    // common/data_folder.h). Relative paths of the settings and options lie here.
    std::string dataFolder;
    // The executable's name without its folder ("Chimko").
    std::string baseName;

    // A sound the program may come with (CloseBell.wav, the default bells): the
    // user's copy in the data folder when there is one, else the program
    // folder's file (which need not exist).
    std::string BundledSoundPath(const std::string& name) const;
};

}  // namespace chimko
