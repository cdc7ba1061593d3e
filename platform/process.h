// The running executable.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe).
std::string ExecutablePath();

}  // namespace platform
