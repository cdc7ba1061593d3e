#include "chimko/ui/sleep_watch.h"

#include <QDBusConnection>

namespace chimko {

CSleepWatch::CSleepWatch(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    // Only logind itself: the sender is matched against the owner of its name.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(OnPrepareForSleep(bool)));
}

void CSleepWatch::OnPrepareForSleep(bool goingToSleep) {
    if (!goingToSleep) emit resumed();
}

}  // namespace chimko
