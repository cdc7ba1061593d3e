// Work the first window waits for, begun on threads of its own while the main
// thread connects to the display and loads the program's files.
//
// Two pieces of it cost more than anything the window itself does, and nothing
// in them depends on the window:
// - fontconfig's configuration and font cache (FcInit, about 5 ms: tens of
//   configuration files parsed), loaded the first time any text is measured;
// - the session bus connection, which Qt's accessibility bridge makes (and
//   waits for) the first time a widget announces itself, here while the main
//   window's tab bar is being made (about 2.5 ms).
#pragma once

#include <thread>

namespace platform {

// Loads fontconfig's configuration and font list on a thread of its own. Make
// it before the QApplication; Join() before the first widget, so that Qt finds
// the configuration loaded and does not load a second one beside it. The
// destructor joins too (std::jthread).
class CFontConfigPreload {
public:
    CFontConfigPreload();

    void Join();

private:
    std::jthread thread_;
};

// Connects to the session bus on a thread of its own, so that the first widget
// finds the connection made (or on its way). Make it after the QApplication,
// in the same scope, so that it is destroyed first: the destructor waits for
// the connection, which the first widget would have waited for anyway, and
// no connection is left half made while the application goes away.
// Made off the main thread, the connection hands incoming calls on from the
// start instead of holding them until the event loop runs. Nothing is called
// on it before it is announced, and both programs register their objects
// (the tray's item) before they announce them.
// Only where the session has a bus to connect to (an address, or the
// runtime folder's "bus" socket): without one the D-Bus library starts a bus
// itself, with a fork, and a fork while other threads run can leave the
// child stuck on a lock one of them held (seen with the address sanitizer's
// allocator). Then nothing is started here, and the connection is made as
// before, when the first widget asks, with the fontconfig thread joined.
class CSessionBusPreconnect {
public:
    CSessionBusPreconnect();

private:
    std::jthread thread_;  // joined on destruction
};

// Whether the D-Bus library finds the session bus without starting one: a
// DBUS_SESSION_BUS_ADDRESS that is not an autolaunch, or, with no (or an
// empty) address, a socket "bus" in XDG_RUNTIME_DIR.
bool SessionBusKnown(const char* address, const char* runtimeDir);

}  // namespace platform
