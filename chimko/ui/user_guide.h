// The user guide that the help menu's support command opens: guide.html, one
// Japanese HTML page, installed beside the programs (and copied into the
// build's program folder), or by a distributor into the documentation folder
// of the install prefix.
#pragma once

#include <string>

namespace chimko {

extern const char kUserGuideFile[];  // "guide.html"

// The guide for a program folder (the executable's, ending with '/'): the one in
// that folder, else <prefix>/share/doc/chimko/ for programs in <prefix>/lib/chimko/.
// The real path of the first that is a regular file; empty when neither is.
std::string FindUserGuide(const std::string& programFolder);

}  // namespace chimko
