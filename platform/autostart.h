// Starting a program with the user's desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop, ~/.config when the variable is
// unset or not absolute), which every freedesktop.org desktop reads at login.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct AutostartEntry {
    std::string fileName;    // "chimko.desktop"
    std::string name;        // Name= (UTF-8)
    std::string nameJa;      // Name[ja]=
    std::string commentJa;   // Comment[ja]=
    std::string executable;  // absolute path of the program
    std::vector<std::string> arguments;
    std::string icon;  // Icon= (a theme name or a path; empty: none)
};

// The autostart folder, ending in '/'; empty when neither XDG_CONFIG_HOME nor
// HOME gives an absolute path.
std::string AutostartFolder();

// The entry's text. The program and its arguments are quoted as the desktop
// entry format asks, so that blanks, quotes, "$", "`", "\" and "%" in a
// path reach the program as they are.
std::string AutostartEntryText(const AutostartEntry& entry);

// Whether the entry file exists in the autostart folder.
bool AutostartEnabled(const std::string& fileName);

// Writes the entry (atomically, creating the folder) or removes it. false with
// error set (an errno value) when that failed; removing a missing entry succeeds.
bool SetAutostart(const AutostartEntry& entry, bool on, int* error = nullptr);

}  // namespace platform
