#include "chimko/ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace chimko {

namespace {

constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kBusInterface[] = "org.freedesktop.DBus";

constexpr char kAppName[] = "Chimko";
constexpr char kAppIcon[] = "chimko";
constexpr char kDesktopEntry[] = "chimko";
// Critical: shown also where the desktop keeps quieter notices back (a lock
// screen, do-not-disturb), as an alarm should be.
constexpr uchar kUrgencyCritical = 2;
// The server's own default for how long a notice stays.
constexpr int kServerDefaultExpiry = -1;

// Markup in a body is read only by servers that say so; there the text is
// escaped so that it shows as written.
QString BodyFor(const QStringList& capabilities, const QString& body) {
    if (!capabilities.contains(QStringLiteral("body-markup"))) return body;
    QString out;
    out.reserve(body.size());
    for (const QChar c : body) {
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            out += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

CDesktopNotifier::CDesktopNotifier(QObject* parent)
    : CDesktopNotifier([] { return QDBusConnection::sessionBus(); }, parent) {}

CDesktopNotifier::CDesktopNotifier(BusFactory bus, QObject* parent)
    : QObject(parent), busFactory_(std::move(bus)) {}

CDesktopNotifier::~CDesktopNotifier() {
    if (bus_ && bus_->isConnected()) {
        bus_->disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(OnActionInvoked(uint, QString, QDBusMessage)));
        bus_->disconnect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(OnNotificationClosed(uint, uint, QDBusMessage)));
    }
}

void CDesktopNotifier::SetEnabled(bool on) {
    enabled_ = on;
    if (on) EnsureBus();
}

bool CDesktopNotifier::EnsureBus() {
    if (!bus_) {
        bus_ = busFactory_();
        if (!bus_->isConnected()) return false;
        // From any sender: a notice's actions are taken only from the service
        // that showed it (OnActionInvoked compares), and a match on the
        // well-known name would make Qt look up its owner synchronously.
        bus_->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(OnActionInvoked(uint, QString, QDBusMessage)));
        bus_->connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(OnNotificationClosed(uint, uint, QDBusMessage)));
        CheckService();
    }
    return bus_->isConnected();
}

void CDesktopNotifier::CheckService() {
    auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kService), *bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(
        watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { owned_ = !newOwner.isEmpty(); });

    const auto ask = [this](const char* method, const QVariantList& args,
                            std::function<void(const QDBusMessage&)> take) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, QString::fromLatin1(method));
        call.setArguments(args);
        ++serviceAnswersDue_;
        auto* pending = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, take = std::move(take)](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage) take(reply);
                    if (--serviceAnswersDue_ == 0) emit serviceChecked();
                });
    };
    // The watcher's match is in before this question, so a change after the
    // answer comes as a signal after it.
    ask("NameHasOwner", {QString::fromLatin1(kService)}, [this](const QDBusMessage& reply) {
        if (!reply.arguments().isEmpty()) owned_ = reply.arguments().first().toBool();
    });
    ask("ListActivatableNames", {}, [this](const QDBusMessage& reply) {
        if (!reply.arguments().isEmpty()) {
            activatable_ = reply.arguments().first().toStringList().contains(QString::fromLatin1(kService));
        }
    });
}

void CDesktopNotifier::NotifyBell(const DesktopNotice& notice, std::function<void()> onStop) {
    if (!enabled_) return;
    Send(QString::fromStdString(notice.summary), QString::fromStdString(notice.body), std::move(onStop));
}

bool CDesktopNotifier::NotifyText(const QString& summary, const QString& body) {
    if (!enabled_ || !EnsureBus() || !ServiceAvailable()) return false;
    Send(summary, body, nullptr);
    return true;
}

void CDesktopNotifier::Send(const QString& summary, const QString& body, std::function<void()> onStop) {
    if (!EnsureBus()) return;
    // First what the server reads (markup in the body or not), then the notice.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* pending = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, onStop = std::move(onStop)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                // No service (or a broken one): the notice is not shown; the
                // bell has its window and sound as ever.
                if (reply.isError()) return;
                SendNotify(reply.value(), summary, body, std::move(onStop));
            });
}

void CDesktopNotifier::SendNotify(const QStringList& capabilities, const QString& summary,
                                  const QString& body, std::function<void()> onStop) {
    QStringList actions;
    if (onStop) actions << QString::fromLatin1(kStopAction) << QString::fromUtf8(kStopLabel);
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyCritical));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    // The bell plays its own sound.
    hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QString::fromLatin1(kAppName) << uint(0) << QString::fromLatin1(kAppIcon) << summary
         << BodyFor(capabilities, body) << actions << hints << kServerDefaultExpiry;
    auto* pending = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, onStop = std::move(onStop)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) return;
                const uint id = reply.value();
                if (onStop) Remember(id, reply.reply().service(), std::move(onStop));
                emit notified(id);
            });
}

void CDesktopNotifier::Remember(uint id, const QString& sender, std::function<void()> onStop) {
    if (stops_.erase(id) > 0) std::erase(stopOrder_, id);
    stops_[id] = {sender, std::move(onStop)};
    stopOrder_.push_back(id);
    while (stopOrder_.size() > kRememberedNotices) {
        stops_.erase(stopOrder_.front());
        stopOrder_.pop_front();
    }
}

void CDesktopNotifier::OnActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
    if (actionKey != QLatin1String(kStopAction)) return;
    const auto it = stops_.find(id);
    // Only the service that showed the notice speaks for it.
    if (it == stops_.end() || it->second.sender != message.service()) return;
    // Copied out: the stop may run a nested event loop in which the entry goes.
    const std::function<void()> onStop = it->second.onStop;
    onStop();
}

void CDesktopNotifier::OnNotificationClosed(uint id, uint, const QDBusMessage& message) {
    const auto it = stops_.find(id);
    if (it == stops_.end() || it->second.sender != message.service()) return;
    stops_.erase(it);
    std::erase(stopOrder_, id);
}

}  // namespace chimko
