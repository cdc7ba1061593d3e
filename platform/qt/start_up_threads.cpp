/*
 * Starts two slow library set-ups on threads of their own. The session bus is contacted early only
 * when SessionBusKnown finds a usable address or a socket in the runtime folder.
 */
#include "platform/qt/start_up_threads.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <QDBusConnection>

namespace platform {

CFontConfigPreload::CFontConfigPreload() : thread_([] { FcInit(); }) {}

void CFontConfigPreload::Join() {
    if (thread_.joinable()) thread_.join();
}

bool SessionBusKnown(const char* address, const char* runtimeDir) {
    // An empty address counts as none, as the D-Bus library reads it.
    if (address != nullptr && *address != '\0') return std::strstr(address, "autolaunch:") == nullptr;
    if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
    struct stat st {};
    const std::string socket = std::string(runtimeDir) + "/bus";
    // The name alone is not enough: a plain file called bus counts as no bus, like a missing one.
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

CSessionBusPreconnect::CSessionBusPreconnect() {
    if (SessionBusKnown(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"))) {
        thread_ = std::jthread([] { QDBusConnection::sessionBus(); });
    }
}

}  // namespace platform
