// A stand-in for the desktop's notification service
// (org.freedesktop.Notifications): records every call, answers with ids from
// 1 on, and emits ActionInvoked when a test says so. It can also hold every
// call without answering, as a hung service does, or hold the answers to
// Notify until the test lets them go, as a slow one does.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <utility>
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
    bool hang = false;         // hold every call without an answer
    bool holdNotify = false;   // hold the answers to Notify until AnswerHeldNotices
    std::vector<uint> closed;  // the ids CloseNotification was called with, in order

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
    // Answers the Notify calls held by holdNotify, in order.
    void AnswerHeldNotices() {
        for (const QDBusMessage& call : std::exchange(heldNotify_, {})) {
            const QVariantList a = call.arguments();
            const uint id =
                Take(a[0].toString(), a[1].toUInt(), a[2].toString(), a[3].toString(), a[4].toString(),
                     a[5].toStringList(), qdbus_cast<QVariantMap>(a[6]), a[7].toInt());
            bus_.send(call.createReply(QVariant::fromValue(id)));
        }
    }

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
        if (holdNotify) {
            setDelayedReply(true);
            heldNotify_.push_back(message());
            return 0;
        }
        return Take(appName, replacesId, icon, summary, body, actions, hints, expireTimeout);
    }
    Q_SCRIPTABLE void CloseNotification(uint id) {
        calls << QStringLiteral("CloseNotification");
        closed.push_back(id);
        emit closeCalled(id);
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
    // Not on the bus: a notice was taken; CloseNotification was called.
    void notified(uint id);
    void closeCalled(uint id);

private:
    uint Take(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        const uint id = ++lastId_;
        notices.push_back({appName, replacesId, icon, summary, body, actions, hints, expireTimeout, id});
        emit notified(id);
        return id;
    }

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
    std::vector<QDBusMessage> heldNotify_;
};
