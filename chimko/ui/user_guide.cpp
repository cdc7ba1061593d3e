/*
 * Finds the guide by trying two places relative to the program folder, in order.
 */
#include "chimko/ui/user_guide.h"

#include <sys/stat.h>
#include <climits>
#include <cstdlib>

namespace chimko {

const char kUserGuideFile[] = "guide.html";

std::string FindUserGuide(const std::string& programFolder) {
    const std::string candidates[] = {
        programFolder + kUserGuideFile,
        programFolder + "../../share/doc/chimko/" + kUserGuideFile,
    };
    for (const std::string& path : candidates) {
        char real[PATH_MAX];
        struct stat st {};
        // realpath resolves the ".." parts and fails on a missing file; S_ISREG then rejects a
        // folder of that name, and the search goes on.
        if (::realpath(path.c_str(), real) != nullptr && ::stat(real, &st) == 0 && S_ISREG(st.st_mode))
            return real;
    }
    return std::string();
}

}  // namespace chimko
