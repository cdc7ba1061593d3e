// The fake notification service as a program, for the process tests:
//   fake_notification_service ADDRESS RECORD [--hang] [--markup]
// Connects to the message bus at ADDRESS, takes org.freedesktop.Notifications
// there, appends each notice to RECORD as one JSON line (the Notify arguments
// and the id given; a call of CloseNotification as {"closed": id}) and prints
// "ready" once it serves. A test makes a user
// pick an action by calling Invoke(id, key) of org.chimko.test.Control at
// /org/chimko/test. --hang holds every call unanswered; --markup announces
// body markup.
#include <sys/prctl.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdio>

#include "peers/fake_notification_service.h"

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.chimko.test.Control")
public:
    explicit Control(FakeNotificationService& service) : service_(service) {}
public slots:
    Q_SCRIPTABLE void Invoke(uint id, const QString& key) { service_.InvokeAction(id, key); }

private:
    FakeNotificationService& service_;
};

int main(int argc, char** argv) {
    // Ends with the test that started it, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: fake_notification_service ADDRESS RECORD [--hang] [--markup]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("fake"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no bus at %s\n", qPrintable(args[1]));
        return 1;
    }
    FakeNotificationService service;
    service.hang = args.contains(QStringLiteral("--hang"));
    if (args.contains(QStringLiteral("--markup"))) service.capabilities << QStringLiteral("body-markup");
    Control control(service);
    QFile record(args[2]);
    if (!record.open(QIODevice::Append)) return 1;
    QObject::connect(&service, &FakeNotificationService::notified, [&](uint) {
        const FakeNotificationService::Notice& n = service.notices.back();
        // A byte (the urgency) as the number it is, not as a character.
        QJsonObject hints;
        for (auto it = n.hints.begin(); it != n.hints.end(); ++it) {
            hints.insert(it.key(), it.value().metaType().id() == QMetaType::UChar
                                       ? QJsonValue(it.value().toInt())
                                       : QJsonValue::fromVariant(it.value()));
        }
        QJsonObject o{{"id", qint64(n.id)},
                      {"app_name", n.appName},
                      {"replaces_id", qint64(n.replacesId)},
                      {"app_icon", n.icon},
                      {"summary", n.summary},
                      {"body", n.body},
                      {"actions", QJsonArray::fromStringList(n.actions)},
                      {"hints", hints},
                      {"expire_timeout", n.expireTimeout}};
        record.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
        record.flush();
    });
    QObject::connect(&service, &FakeNotificationService::closeCalled, [&](uint id) {
        record.write(QJsonDocument(QJsonObject{{"closed", qint64(id)}}).toJson(QJsonDocument::Compact) +
                     "\n");
        record.flush();
    });
    if (!bus.registerObject(QStringLiteral("/org/chimko/test"), &control,
                            QDBusConnection::ExportScriptableSlots) ||
        !service.Register(bus)) {
        std::fprintf(stderr, "cannot serve: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notification_service_main.moc"
