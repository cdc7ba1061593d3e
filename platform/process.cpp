/*
 * Resolves the running program's path through procfs, giving an empty string when the link cannot
 * be read.
 */
#include "platform/process.h"

#include <unistd.h>
#include <climits>

namespace platform {

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace platform
