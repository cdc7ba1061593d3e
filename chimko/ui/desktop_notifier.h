// Desktop notifications: the bells' notices go to the desktop's notification
// service (org.freedesktop.Notifications on the session bus) beside their
// message windows, with an action that stops the bell's sound and a default
// action (a click on the notice) that brings the bell's window up. A notice
// leaves the desktop when its bell is answered.
//
// Nothing here ever waits for the service: every call is asynchronous, so a
// service that hangs or is missing never holds a bell. Where there is no
// session bus or no service, the notices are simply not shown.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "chimko/actions/desktop_notice.h"

class QDBusMessage;

namespace chimko {

// What the bells ask of the desktop's notifications.
class IBellNotifier {
public:
    virtual ~IBellNotifier() = default;
    // Names one notice sent by NotifyBell for CloseBell; 0 names none.
    using NoticeKey = uint64_t;
    // Sends the notice of a ringing bell and returns at once. With onStop the
    // notice carries the action "止める", and onStop runs (on the user-interface
    // thread) when the user picks it; with onShow a click on the notice itself
    // (the "default" action) runs onShow.
    virtual NoticeKey NotifyBell(const DesktopNotice& notice, std::function<void()> onStop,
                                 std::function<void()> onShow = nullptr) = 0;
    // Takes the notice off the desktop: its bell has been answered. Also
    // for a notice whose id the service has not given yet (it is closed as
    // soon as the id comes). Nothing for a key that is closed or unknown.
    virtual void CloseBell(NoticeKey key) = 0;
};

class CDesktopNotifier : public QObject, public IBellNotifier {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kStopAction[] = "stop";
    static constexpr char kStopLabel[] = "止める";
    static constexpr char kShowAction[] = "default";
    static constexpr char kShowLabel[] = "表示";
    // How long an answer of the service is awaited (in the background) before
    // the notice is given up.
    static constexpr int kCallTimeoutMs = 15000;
    // Notices whose stop action is remembered; older ones are forgotten.
    static constexpr size_t kRememberedNotices = 64;

    // The bus the notifier uses, connected when it is first switched on.
    using BusFactory = std::function<QDBusConnection()>;

    // Uses the session bus.
    explicit CDesktopNotifier(QObject* parent = nullptr);
    explicit CDesktopNotifier(BusFactory bus, QObject* parent = nullptr);
    ~CDesktopNotifier() override;

    // The option "also notify the desktop". Off: nothing is sent and the bus
    // is not even connected. Switching it on connects the bus (once) and looks,
    // in the background, whether the service is there.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }

    // IBellNotifier: nothing while the option is off.
    NoticeKey NotifyBell(const DesktopNotice& notice, std::function<void()> onStop,
                         std::function<void()> onShow = nullptr) override;
    void CloseBell(NoticeKey key) override;

    // A plain notice without actions, for a text that would otherwise open a
    // window. False, and nothing sent, when the option is off or no service is
    // known to be there (no session bus; the name has no owner and cannot be
    // started): the caller then shows its window. True when the notice has
    // been sent off (its delivery is not awaited).
    bool NotifyText(const QString& summary, const QString& body);

    // Whether the service is known to run or to be startable by the bus.
    bool ServiceAvailable() const { return owned_ || activatable_; }

signals:
    // The service took a notice under this id.
    void notified(uint id);
    // The service's answers about itself have arrived (after SetEnabled(true)).
    void serviceChecked();

private slots:
    void OnActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void OnNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    // Connects the bus and the signals once; false without a bus.
    bool EnsureBus();
    void CheckService();
    // What a bell's notice does when the user picks one of its actions.
    struct Actions {
        std::function<void()> onStop;
        std::function<void()> onShow;
    };
    void Send(const QString& summary, const QString& body, Actions actions, NoticeKey key);
    void SendNotify(const QStringList& capabilities, const QString& summary, const QString& body,
                    Actions actions, NoticeKey key);
    void Remember(uint id, const QString& sender, Actions actions, NoticeKey key);
    void SendClose(uint id);
    void Forget(uint id);

    BusFactory busFactory_;
    std::optional<QDBusConnection> bus_;
    bool enabled_ = false;
    bool owned_ = false;
    bool activatable_ = false;
    int serviceAnswersDue_ = 0;

    // The actions of notices shown, by id, with the service that showed them.
    struct Shown {
        QString sender;  // unique bus name of the service that took the notice
        Actions actions;
        NoticeKey key = 0;
    };
    std::map<uint, Shown> stops_;
    std::deque<uint> stopOrder_;
    // Keys of bell notices on their way to the service (no id yet), and
    // whether their bell was answered meanwhile; and the ids of those shown.
    NoticeKey lastKey_ = 0;
    std::map<NoticeKey, bool> underWay_;
    std::map<NoticeKey, uint> idOfKey_;
};

}  // namespace chimko
