// A D-Bus message bus of a test's own (dbus-daemon on a socket in a temporary
// folder, with no services to start and everything allowed), ended with the
// test. Address() is empty when no bus could be started.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <atomic>
#include <string>

#include "support/temp_dir.h"

class PrivateBus {
public:
    PrivateBus() {
        dir_.Write("bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                       dir_.path() +
                       "</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=") + QString::fromStdString(dir_ / "bus.conf")});
        if (!daemon_.waitForStarted(5000)) return;
        for (int i = 0; i < 100 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& Address() const { return address_; }

    // A new connection of this process to the bus (each its own bus name).
    QDBusConnection Connect() {
        static std::atomic<int> next{0};
        const QString name = QStringLiteral("private-bus-%1").arg(next++);
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    TempDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
