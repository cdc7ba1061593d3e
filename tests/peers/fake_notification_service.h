// A stand-in for the desktop's notification service
// (org.freedesktop.Notifications): records every call, answers with ids from
// 1 on, and emits ActionInvoked when a test says so. It can also hold every
// call without answering, as a hung service does.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    std::vector<Notice> notices;
    QStringList calls;  // names of the methods called, in order
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool hang = false;  // hold every call without an answer

    // Takes the name and the object path on bus.
    bool Register(QDBusConnection bus) {
        bus_ = bus;
        return bus.registerObject(
                   QStringLiteral("/org/freedesktop/Notifications"), this,
                   QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    QString UniqueName() const { return bus_.baseService(); }

    // What the user's click on an action of notice id sends.
    void InvokeAction(uint id, const QString& key) { emit ActionInvoked(id, key); }
    void Close(uint id, uint reason) { emit NotificationClosed(id, reason); }

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() {
        calls << QStringLiteral("GetCapabilities");
        if (Held()) return {};
        return capabilities;
    }
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& icon,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int expireTimeout) {
        calls << QStringLiteral("Notify");
        if (Held()) return 0;
        const uint id = ++lastId_;
        notices.push_back({appName, replacesId, icon, summary, body, actions, hints, expireTimeout, id});
        emit notified(id);
        return id;
    }
    Q_SCRIPTABLE void CloseNotification(uint id) {
        calls << QStringLiteral("CloseNotification");
        emit NotificationClosed(id, 3);
    }
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    // Not on the bus: a notice was taken.
    void notified(uint id);

private:
    // In hang mode the call stays unanswered (the caller's own timeout ends it).
    bool Held() {
        if (!hang) return false;
        setDelayedReply(true);
        held_.push_back(message());
        return true;
    }

    QDBusConnection bus_{QString()};
    uint lastId_ = 0;
    std::vector<QDBusMessage> held_;
};
