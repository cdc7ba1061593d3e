// The desktop notifier against a notification service of the test's own on a
// private message bus: what a notice carries, the stop action (from the
// service that showed the notice only), markup, the plain text notice, and a
// service that hangs or a bus that is not there.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "chimko/ui/desktop_notifier.h"
#include "peers/fake_notification_service.h"
#include "support/private_bus.h"

using namespace chimko;

namespace {

// A bus, a notifier on it and (when registered) the fake service.
struct Setup {
    PrivateBus bus;
    FakeNotificationService service;
    std::unique_ptr<CDesktopNotifier> notifier;

    explicit Setup(bool withService = true) {
        if (withService) service.Register(bus.Connect());
        notifier = std::make_unique<CDesktopNotifier>([this] { return bus.Connect(); });
    }
    // Switches the notifier on and waits until it knows whether the service is there.
    void Enable() {
        QSignalSpy checked(notifier.get(), &CDesktopNotifier::serviceChecked);
        notifier->SetEnabled(true);
        QVERIFY(checked.wait(5000));
    }
};

DesktopNotice Notice(const char* summary, const char* body) { return {summary, body}; }

}  // namespace

class NotificationServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        PrivateBus probe;
        if (probe.Address().isEmpty()) QSKIP("dbus-daemon is needed");
    }

    void aBellNoticeCarriesTheBellAndItsStopAction() {
        Setup s;
        s.Enable();
        int stopped = 0;
        s.notifier->NotifyBell(Notice("朝の会議", "07:30 お時間ですょ\n資料を持つ"), [&] { ++stopped; });
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        const FakeNotificationService::Notice& n = s.service.notices[0];
        QCOMPARE(n.appName, QStringLiteral("Chimko"));
        QCOMPARE(n.replacesId, 0u);
        QCOMPARE(n.icon, QStringLiteral("chimko"));
        QCOMPARE(n.summary, QStringLiteral("朝の会議"));
        QCOMPARE(n.body, QStringLiteral("07:30 お時間ですょ\n資料を持つ"));
        QCOMPARE(n.actions, (QStringList{QStringLiteral("stop"), QStringLiteral("止める")}));
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).metaType().id(), int(QMetaType::UChar));
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("chimko"));
        QVERIFY(!n.hints.contains(QStringLiteral("category")));
        QCOMPARE(n.expireTimeout, -1);

        s.service.InvokeAction(n.id, QStringLiteral("stop"));
        QTRY_COMPARE(stopped, 1);
        // Another action of the notice (a click on its body), or a stop of an
        // id the notifier never got, stops nothing; a second click stops again.
        s.service.InvokeAction(n.id, QStringLiteral("default"));
        s.service.InvokeAction(n.id + 100, QStringLiteral("stop"));
        s.service.InvokeAction(n.id, QStringLiteral("stop"));
        QTRY_COMPARE(stopped, 2);
    }

    void aBellWithoutASoundHasNoStopAction() {
        Setup s;
        s.Enable();
        s.notifier->NotifyBell(Notice("t", "b"), nullptr);
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        QVERIFY(s.service.notices[0].actions.isEmpty());
    }

    void onlyTheServiceThatShowedTheNoticeStopsTheSound() {
        Setup s;
        s.Enable();
        int firstStopped = 0;
        int secondStopped = 0;
        s.notifier->NotifyBell(Notice("1", "b"), [&] { ++firstStopped; });
        s.notifier->NotifyBell(Notice("2", "b"), [&] { ++secondStopped; });
        QTRY_COMPARE(s.service.notices.size(), size_t{2});
        // Another program on the bus sends the service's signal for notice 1...
        QDBusConnection stranger = s.bus.Connect();
        QDBusMessage spoof = QDBusMessage::createSignal(QString::fromLatin1(CDesktopNotifier::kPath),
                                                        QString::fromLatin1(CDesktopNotifier::kInterface),
                                                        QStringLiteral("ActionInvoked"));
        spoof << s.service.notices[0].id << QStringLiteral("stop");
        QVERIFY(stranger.send(spoof));
        // ...and has it routed (a call answered by the bus comes back after it).
        QVERIFY(stranger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
        // The service's own signal for notice 2 comes after the stranger's.
        s.service.InvokeAction(s.service.notices[1].id, QStringLiteral("stop"));
        QTRY_COMPARE(secondStopped, 1);
        QCOMPARE(firstStopped, 0);
    }

    void aClosedNoticeIsForgotten() {
        Setup s;
        s.Enable();
        int stopped = 0;
        s.notifier->NotifyBell(Notice("t", "b"), [&] { ++stopped; });
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        const uint id = s.service.notices[0].id;
        s.service.Close(id, 2);
        s.service.InvokeAction(id, QStringLiteral("stop"));
        // A later notice's stop shows that both signals above have been handled.
        int laterStopped = 0;
        s.notifier->NotifyBell(Notice("later", "b"), [&] { ++laterStopped; });
        QTRY_COMPARE(s.service.notices.size(), size_t{2});
        s.service.InvokeAction(s.service.notices[1].id, QStringLiteral("stop"));
        QTRY_COMPARE(laterStopped, 1);
        QCOMPARE(stopped, 0);
    }

    void anAnsweredBellClosesItsNoticeOnce() {
        Setup s;
        s.Enable();
        const auto first = s.notifier->NotifyBell(Notice("1", "b"), [] {});
        const auto second = s.notifier->NotifyBell(Notice("2", "b"), nullptr);
        QVERIFY(first != 0 && second != 0 && first != second);
        QTRY_COMPARE(s.service.notices.size(), size_t{2});
        s.notifier->CloseBell(second);
        QTRY_COMPARE(s.service.closed, std::vector<uint>{s.service.notices[1].id});
        // Closed already, or never sent: nothing more goes out.
        s.notifier->CloseBell(second);
        s.notifier->CloseBell(0);
        s.notifier->CloseBell(first + second + 100);
        s.notifier->CloseBell(first);
        QTRY_COMPARE(s.service.closed.size(), size_t{2});
        QCOMPARE(s.service.closed[1], s.service.notices[0].id);
        QTest::qWait(100);
        QCOMPARE(s.service.closed.size(), size_t{2});
    }

    void aBellAnsweredBeforeItsNoticeIsShownClosesItWhenItsIdComes() {
        Setup s;
        s.service.holdNotify = true;
        s.Enable();
        const auto key = s.notifier->NotifyBell(Notice("t", "b"), [] {});
        QTRY_VERIFY(s.service.calls.contains(QStringLiteral("Notify")));
        s.notifier->CloseBell(key);
        QSignalSpy notified(s.notifier.get(), &CDesktopNotifier::notified);
        s.service.AnswerHeldNotices();
        QVERIFY(notified.wait(5000));
        QTRY_COMPARE(s.service.closed, std::vector<uint>{notified[0][0].toUInt()});
    }

    void aClickOnTheNoticeRunsItsShowAction() {
        Setup s;
        s.Enable();
        int shown = 0;
        int stopped = 0;
        s.notifier->NotifyBell(
            Notice("t", "b"), [&] { ++stopped; }, [&] { ++shown; });
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        QCOMPARE(s.service.notices[0].actions,
                 (QStringList{QStringLiteral("stop"), QStringLiteral("止める"), QStringLiteral("default"),
                              QStringLiteral("表示")}));
        s.service.InvokeAction(s.service.notices[0].id, QStringLiteral("default"));
        QTRY_COMPARE(shown, 1);
        QCOMPARE(stopped, 0);
    }

    void theBodyIsEscapedWhereTheServiceReadsMarkup_data() {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain service") << false << QStringLiteral("<b>A&B</b> 会議");
        QTest::newRow("markup service") << true << QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt; 会議");
    }
    void theBodyIsEscapedWhereTheServiceReadsMarkup() {
        QFETCH(bool, markup);
        QFETCH(QString, sent);
        Setup s;
        if (markup) s.service.capabilities << QStringLiteral("body-markup");
        s.Enable();
        s.notifier->NotifyBell(Notice("<b>A&B</b>", "<b>A&B</b> 会議"), nullptr);
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        QCOMPARE(s.service.notices[0].body, sent);
        QCOMPARE(s.service.notices[0].summary, QStringLiteral("<b>A&B</b>"));  // never markup
    }

    void nothingIsSentWhileTheOptionIsOff() {
        Setup s;
        s.notifier->NotifyBell(Notice("while off", "b"), [] {});
        QVERIFY(!s.notifier->NotifyText(QStringLiteral("while off"), QStringLiteral("b")));
        s.Enable();
        s.notifier->NotifyBell(Notice("on", "b"), nullptr);
        s.notifier->SetEnabled(false);
        s.notifier->NotifyBell(Notice("off again", "b"), nullptr);
        s.notifier->SetEnabled(true);
        s.notifier->NotifyBell(Notice("on again", "b"), nullptr);
        // The calls of one connection arrive in order: once the last is in,
        // any notice sent while off would be there too.
        QTRY_COMPARE(s.service.notices.size(), size_t{2});
        QCOMPARE(s.service.notices[0].summary, QStringLiteral("on"));
        QCOMPARE(s.service.notices[1].summary, QStringLiteral("on again"));
    }

    void aPlainTextNoticeSaysWhetherItWasSent() {
        Setup s;
        s.Enable();
        QVERIFY(s.notifier->ServiceAvailable());
        QVERIFY(s.notifier->NotifyText(QStringLiteral("Chimko"), QStringLiteral("本文")));
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        QCOMPARE(s.service.notices[0].summary, QStringLiteral("Chimko"));
        QCOMPARE(s.service.notices[0].body, QStringLiteral("本文"));
        QVERIFY(s.service.notices[0].actions.isEmpty());
        s.notifier->SetEnabled(false);
        QVERIFY(!s.notifier->NotifyText(QStringLiteral("Chimko"), QStringLiteral("本文")));
    }

    void withoutAServiceNothingIsSentAndTheTextIsLeftToTheCaller() {
        Setup s(/*withService=*/false);
        s.Enable();
        QVERIFY(!s.notifier->ServiceAvailable());
        QVERIFY(!s.notifier->NotifyText(QStringLiteral("Chimko"), QStringLiteral("本文")));
        s.notifier->NotifyBell(Notice("t", "b"), [] {});  // answered with an error, in the background
        // A service that comes later is seen and used.
        s.service.Register(s.bus.Connect());
        QTRY_VERIFY(s.notifier->ServiceAvailable());
        QVERIFY(s.notifier->NotifyText(QStringLiteral("Chimko"), QStringLiteral("後から")));
        QTRY_COMPARE(s.service.notices.size(), size_t{1});
        QCOMPARE(s.service.notices[0].body, QStringLiteral("後から"));
    }

    void aHungServiceHoldsNobody() {
        Setup s;
        s.service.hang = true;
        s.Enable();
        QElapsedTimer took;
        took.start();
        s.notifier->NotifyBell(Notice("t", "b"), [] {});
        QVERIFY(s.notifier->NotifyText(QStringLiteral("t"), QStringLiteral("b")));
        // Waiting for an answer would take the call's whole timeout.
        QVERIFY2(took.elapsed() < CDesktopNotifier::kCallTimeoutMs / 3,
                 qPrintable(QString::number(took.elapsed())));
        QTRY_COMPARE(s.service.calls.size(), qsizetype{2});  // both held, unanswered
        QVERIFY(s.service.notices.empty());
    }

    void withoutABusNothingHappens() {
        CDesktopNotifier notifier([] {
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
        });
        notifier.SetEnabled(true);
        QVERIFY(notifier.Enabled());
        notifier.NotifyBell(Notice("t", "b"), [] {});
        QVERIFY(!notifier.NotifyText(QStringLiteral("t"), QStringLiteral("b")));
        QVERIFY(!notifier.ServiceAvailable());
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QTEST_MAIN(NotificationServiceTest)
#include "notification_service_test.moc"
