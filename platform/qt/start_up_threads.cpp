#include "platform/qt/start_up_threads.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>

namespace platform {

CFontConfigPreload::CFontConfigPreload() : thread_([] { FcInit(); }) {}

CFontConfigPreload::~CFontConfigPreload() { Join(); }

void CFontConfigPreload::Join() {
    if (thread_.joinable()) thread_.join();
}

CSessionBusPreconnect::CSessionBusPreconnect() : thread_([] { QDBusConnection::sessionBus(); }) {}

CSessionBusPreconnect::~CSessionBusPreconnect() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
