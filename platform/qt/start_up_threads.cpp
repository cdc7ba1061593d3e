#include "platform/qt/start_up_threads.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>
#include <QThread>

namespace platform {

CFontConfigPreload::CFontConfigPreload() : thread_([] { FcInit(); }) {}

CFontConfigPreload::~CFontConfigPreload() { Join(); }

void CFontConfigPreload::Join() {
    if (thread_.joinable()) thread_.join();
}

void ConnectSessionBusInBackground() {
    QThread* thread = QThread::create([] { QDBusConnection::sessionBus(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace platform
