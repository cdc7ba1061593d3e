// The folders Wingtap keeps inside its data folder: the monthly send logs (and
// the journals and resume records of group sends) in "log", the kept copies of
// sent bodies in "keep".
#pragma once

#include <string>
#include <string_view>

namespace wingtap {

// dataFolder ends with '/'; so do the folders returned.
inline std::string LogFolderOf(std::string_view dataFolder) { return std::string(dataFolder) + "log/"; }
inline std::string KeepFolderOf(std::string_view dataFolder) { return std::string(dataFolder) + "keep/"; }

}  // namespace wingtap
