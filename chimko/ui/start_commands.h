// The commands a start of Chimko carries on its command line. A start while
// another Chimko runs for the same data folder hands them to that one; a start
// with nobody running applies them itself. Free of Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chimko {

struct StartCommands {
    bool minimized = false;  // --minimized (the login autostart entry)
    bool show = false;       // --show: show and raise the window
    bool kitchen = false;    // --kitchen TIME [KIND]: start a kitchen timer
    int kitchenKind = 2;     // kKitchenStandard unless KIND names another
    int kitchenTenths = 0;   // TIME as the kitchen dialog reads it, > 0
    bool next = false;       // --next: print the first coming bell
    bool list = false;       // --list: print the coming bells
    bool reload = false;     // --reload: the reload command of the file menu
    bool quit = false;       // --quit: end through the normal exit path
    // --notifications on|off: the option "also notify the desktop", for the
    // running copy, or (nobody running) in the file for the next start.
    std::optional<bool> notifications;

    // A start with none of the commands: a running copy shows its window
    // (unless the start asked to stay minimised).
    bool Plain() const { return !show && !kitchen && !next && !list && !reload && !quit && !notifications; }
    bool Prints() const { return next || list; }
    // With nobody running, whether the start goes on to run Chimko after
    // --notifications has written its file (a start with that switch alone
    // only writes it).
    bool StartsProgram() const { return !notifications || show || kitchen || minimized || reload; }
};

// Reads the arguments (without the program name). Qt's own options (such as
// -platform NAME) are passed over for Qt to take. False with a message (in
// Japanese, naming the argument) for a command that lacks its value or has a
// wrong one, and for any other switch or word.
bool ParseStartCommands(const std::vector<std::string>& args, StartCommands* out, std::string* error);

}  // namespace chimko
