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

IBellNotifier::NoticeKey CDesktopNotifier::NotifyBell(const DesktopNotice& notice,
                                                      std::function<void()> onStop,
                                                      std::function<void()> onShow) {
    if (!enabled_) return 0;
    const NoticeKey key = ++lastKey_;
    underWay_[key] = false;
    Send(QString::fromStdString(notice.summary), QString::fromStdString(notice.body),
         {std::move(onStop), std::move(onShow)}, key);
    return key;
}

void CDesktopNotifier::CloseBell(NoticeKey key) {
    if (const auto way = underWay_.find(key); way != underWay_.end()) {
        way->second = true;  // closed when its id comes
        return;
    }
    const auto it = idOfKey_.find(key);
    if (it == idOfKey_.end()) return;
    const uint id = it->second;
    Forget(id);
    SendClose(id);
}

bool CDesktopNotifier::NotifyText(const QString& summary, const QString& body) {
    if (!enabled_ || !EnsureBus() || !ServiceAvailable()) return false;
    Send(summary, body, {}, 0);
    return true;
}

void CDesktopNotifier::Send(const QString& summary, const QString& body, Actions actions, NoticeKey key) {
    if (!EnsureBus()) {
        underWay_.erase(key);
        return;
    }
    // First what the server reads (markup in the body or not), then the notice.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* pending = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, key, actions = std::move(actions)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                // No service (or a broken one): the notice is not shown; the
                // bell has its window and sound as ever.
                if (reply.isError()) {
                    underWay_.erase(key);
                    return;
                }
                // Answered before it was shown: nothing to show.
                if (const auto way = underWay_.find(key); way != underWay_.end() && way->second) {
                    underWay_.erase(way);
                    return;
                }
                SendNotify(reply.value(), summary, body, std::move(actions), key);
            });
}

void CDesktopNotifier::SendNotify(const QStringList& capabilities, const QString& summary,
                                  const QString& body, Actions actions, NoticeKey key) {
    QStringList names;
    if (actions.onStop) names << QString::fromLatin1(kStopAction) << QString::fromUtf8(kStopLabel);
    if (actions.onShow) names << QString::fromLatin1(kShowAction) << QString::fromUtf8(kShowLabel);
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyCritical));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    // The bell plays its own sound.
    hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QString::fromLatin1(kAppName) << uint(0) << QString::fromLatin1(kAppIcon) << summary
         << BodyFor(capabilities, body) << names << hints << kServerDefaultExpiry;
    auto* pending = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, key, actions = std::move(actions)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                bool answered = false;
                if (const auto way = underWay_.find(key); way != underWay_.end()) {
                    answered = way->second;
                    underWay_.erase(way);
                }
                if (reply.isError()) return;
                const uint id = reply.value();
                if (answered) {
                    // The bell was answered while the notice was on its way.
                    SendClose(id);
                } else if (key != 0) {
                    Remember(id, reply.reply().service(), std::move(actions), key);
                }
                emit notified(id);
            });
}

void CDesktopNotifier::SendClose(uint id) {
    if (!bus_ || !bus_->isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    // The answer tells nothing the notifier needs; it is not awaited.
    bus_->asyncCall(call, kCallTimeoutMs);
}

void CDesktopNotifier::Remember(uint id, const QString& sender, Actions actions, NoticeKey key) {
    Forget(id);
    stops_[id] = {sender, std::move(actions), key};
    idOfKey_[key] = id;
    stopOrder_.push_back(id);
    while (stopOrder_.size() > kRememberedNotices) Forget(stopOrder_.front());
}

void CDesktopNotifier::Forget(uint id) {
    const auto it = stops_.find(id);
    if (it == stops_.end()) return;
    idOfKey_.erase(it->second.key);
    stops_.erase(it);
    std::erase(stopOrder_, id);
}

void CDesktopNotifier::OnActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
    const auto it = stops_.find(id);
    // Only the service that showed the notice speaks for it.
    if (it == stops_.end() || it->second.sender != message.service()) return;
    // Copied out: the action may run a nested event loop in which the entry goes.
    std::function<void()> action;
    if (actionKey == QLatin1String(kStopAction)) action = it->second.actions.onStop;
    if (actionKey == QLatin1String(kShowAction)) action = it->second.actions.onShow;
    if (action) action();
}

void CDesktopNotifier::OnNotificationClosed(uint id, uint, const QDBusMessage& message) {
    const auto it = stops_.find(id);
    if (it == stops_.end() || it->second.sender != message.service()) return;
    Forget(id);
}

}  // namespace chimko
