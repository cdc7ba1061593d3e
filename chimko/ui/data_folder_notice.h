// Whether the data folder takes the files the program writes at exit, asked
// at start so that a user hears of it before changing anything. Free of Qt.
#pragma once

#include <string>

#include "platform/prompt.h"

namespace chimko {

// Empty when the folder exists and this process may create and replace files
// in it. Otherwise a Japanese text that names the folder, what stands in the
// way (its permissions and owner, a read-only file system, a missing folder)
// and what the user can do about it.
std::string DataFolderProblemText(const std::string& folder);

// The start-up's check: a problem goes to standard error and into a box.
// True when there was none.
bool TellIfDataFolderUnwritable(const std::string& folder, platform::IPrompt& prompt);

}  // namespace chimko
