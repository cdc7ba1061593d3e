// The session bus connection made on a thread of its own while the program
// starts: only where the session has a bus (never where the D-Bus library
// would start one with a fork); once made, it is the program's session
// connection, and an object the main thread exports on it answers calls from
// other programs (as the tray's item must).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "platform/qt/start_up_threads.h"

namespace {

const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

class Echo : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "test.chimko.Echo")
public slots:
    QString Twice(const QString& s) { return s + s; }
};

}  // namespace

class StartUpThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            QSKIP("dbus-daemon is needed");
        }
        QVERIFY(dir_.isValid());
        QFile conf(dir_.filePath(QStringLiteral("bus.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QString::fromLatin1(kBusConfig).arg(dir_.path()).toUtf8());
        conf.close();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + conf.fileName()});
        QVERIFY(bus_.waitForReadyRead(10000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
        // Before anything in this process asks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }

    void cleanupTestCase() {
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(5000);
        }
    }

    void whichSessionsHaveAKnownBus() {
        QTemporaryDir withBus;
        QTemporaryDir withoutBus;
        QVERIFY(withBus.isValid() && withoutBus.isValid());
        // A socket named "bus", as a session's runtime folder has one.
        const QByteArray path = withBus.filePath(QStringLiteral("bus")).toUtf8();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // A plain file named "bus" is not a bus.
        QFile plain(withoutBus.filePath(QStringLiteral("bus")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QByteArray busDir = withBus.path().toUtf8();
        const QByteArray plainDir = withoutBus.path().toUtf8();
        const struct {
            const char* address;
            const char* runtimeDir;
            bool known;
        } cases[] = {
            {"unix:path=/run/user/1000/bus", nullptr, true},
            {"unix:abstract=/tmp/dbus-x,guid=0123", plainDir.constData(), true},
            {"autolaunch:", busDir.constData(), false},
            {"unix:path=/nowhere;autolaunch:", nullptr, false},
            {nullptr, busDir.constData(), true},
            {"", busDir.constData(), true},
            {nullptr, plainDir.constData(), false},
            {nullptr, "", false},
            {nullptr, nullptr, false},
        };
        for (const auto& c : cases) {
            QVERIFY2(platform::SessionBusKnown(c.address, c.runtimeDir) == c.known,
                     qPrintable(QStringLiteral("%1 / %2").arg(
                         QString::fromUtf8(c.address ? c.address : "(none)"),
                         QString::fromUtf8(c.runtimeDir ? c.runtimeDir : "(none)"))));
        }
        ::close(fd);
    }

    void theConnectionMadeAsideServesTheMainThreadsObjects() {
        { const platform::CSessionBusPreconnect preconnect; }  // joined: the connection is made
        // Made by the thread: Qt's session connection exists before the main
        // thread asks for it (looked up by name, which makes nothing).
        QVERIFY(QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected());
        QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY(session.isConnected());
        Echo echo;
        QVERIFY(session.registerObject(QStringLiteral("/echo"), &echo, QDBusConnection::ExportAllSlots));

        QDBusConnection other = QDBusConnection::connectToBus(address_, QStringLiteral("other"));
        QVERIFY(other.isConnected());
        const QDBusMessage call =
            QDBusMessage::createMethodCall(session.baseService(), QStringLiteral("/echo"),
                                           QStringLiteral("test.chimko.Echo"), QStringLiteral("Twice"));
        QDBusPendingReply<QString> reply = other.asyncCall(QDBusMessage(call) << QStringLiteral("鈴"));
        QTRY_VERIFY_WITH_TIMEOUT(reply.isFinished(), 10000);
        QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
        QCOMPARE(reply.value(), QStringLiteral("鈴鈴"));
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QString address_;
};

QTEST_MAIN(StartUpThreadsTest)
#include "start_up_threads_test.moc"
