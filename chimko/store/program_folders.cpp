/*
 * Resolves a sound's name to a path, without a file check when both folders coincide.
 */
#include "chimko/store/program_folders.h"

#include "common/file_util.h"

namespace chimko {

std::string ProgramFolders::BundledSoundPath(const std::string& name) const {
    const std::string own = dataFolder + name;
    return (dataFolder == programFolder || common::FileExists(own)) ? own : programFolder + name;
}

}  // namespace chimko
