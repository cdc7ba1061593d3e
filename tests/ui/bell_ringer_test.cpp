// Bells in the real main window: the message windows of due bells (nested,
// at their cascade places), the kitchen timers' countdown edits and ends, and
// the neighbour notice running while the clock goes on.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "chimko/actions/neighbour_notice.h"
#include "chimko/ui/alarm_msg_dlg.h"
#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/loopback_receiver.h"
#include "support/main_window_fixture.h"
#include "support/sample_setting.h"

using namespace chimko;

namespace {

// A setting due at hh:mm of the test day with nothing but what a test turns on.
void Quiet(AlarmSetting& s, int hour, int minute, const char* titleUtf8) {
    testsupport::QuietSetting(s, hour, minute, titleUtf8);
}

// The main window on blank settings, with a shell that finds no file.
struct Window : testsupport::MainWindowFixture<> {
    explicit Window(const Prepare& prepare) : MainWindowFixture(prepare) {
        shell.result = platform::kShellFileNotFound;
    }
};

// What a message window showed.
struct Seen {
    QString text;
    int cascadeIndex = -1;
    int secondsLeft = -1;
};

// Once the next message window is open, records it and runs then() (which
// closes it). Bounded: gives up after five seconds.
void WhenMessageOpens(std::vector<Seen>* seen, std::function<void(CAlarmMsgDlg*)> then) {
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dlg = qobject_cast<CAlarmMsgDlg*>(QApplication::activeModalWidget());
        if (!dlg && started->elapsed() < 5000) return;
        poll->stop();
        poll->deleteLater();
        if (!dlg) return;
        seen->push_back({dlg->messageText, dlg->cascadeIndex, dlg->secondsLeft});
        then(dlg);
    });
    poll->start(10);
}

}  // namespace

class BellRingerTest : public QObject {
    Q_OBJECT
private slots:
    void aDueBellShowsItsMessageAndTheScheduleMovesOn() {
        Window w([](CChimkoDoc& d) {
            Quiet(d.settings[0], 10, 1, "朝の会議");
            d.settings[0].mainMessageEnabled = 1;
            d.settings[0].mainMessageAutoClose = 1;
            d.options.mainMessageSeconds = 600;
        });
        std::vector<Seen> seen;
        WhenMessageOpens(&seen, [](CAlarmMsgDlg* dlg) { dlg->OkButton()->click(); });
        w.TickAt(10, 1, 0);
        QCOMPARE(seen.size(), size_t{1});
        QVERIFY(
            seen[0].text.contains(QStringLiteral("お時間ですょ ・・・ 設定番号:01 2026/03/02(月)  10:01")));
        QVERIFY(seen[0].text.contains(QStringLiteral("朝の会議")));
        QCOMPARE(seen[0].cascadeIndex, 0);
        QCOMPARE(seen[0].secondsLeft, 600);
        QVERIFY(!w.view()->Slot().has_value());
        // The next tick rebuilds: the bell of tomorrow is next.
        w.TickAt(10, 1, 1);
        QVERIFY(w.view()->Queue().Next().has_value());
        QCOMPARE(w.view()->Queue().Next()->bell.settingNo, 1);
        QVERIFY(w.view()->Queue().Next()->due > common::MakeLocalTime(2026, 3, 2, 10, 1, 0));
    }

    void aBellOfTheSameMinuteOpensOverTheOpenWindow() {
        Window w([](CChimkoDoc& d) {
            for (int i : {0, 1}) {
                Quiet(d.settings[i], 10, 1, i == 0 ? "first" : "second");
                d.settings[i].mainMessageEnabled = 1;
            }
        });
        std::vector<Seen> seen;
        CAlarmMsgDlg* first = nullptr;
        WhenMessageOpens(&seen, [&](CAlarmMsgDlg* dlg) {
            first = dlg;
            // While the first window is open, the clock ticks on and hands
            // over the second bell of the minute.
            WhenMessageOpens(&seen, [&](CAlarmMsgDlg* second) {
                QVERIFY(first->isVisible());  // still open under the new one
                second->OkButton()->click();
            });
            // (one tick moves the pending bell up, the next hands it over)
            w.TickAt(10, 1, 0);
            w.TickAt(10, 1, 0);
            dlg->OkButton()->click();
        });
        w.TickAt(10, 1, 0);
        QCOMPARE(seen.size(), size_t{2});
        QVERIFY(seen[0].text.contains(QStringLiteral("first")));
        QVERIFY(seen[1].text.contains(QStringLiteral("second")));
        QCOMPARE(seen[0].cascadeIndex, 0);
        QCOMPARE(seen[1].cascadeIndex, 1);
        QCOMPARE(seen[0].secondsLeft, 0);  // auto-close off
    }

    void theStandardKitchenTimerCountsDownAndEndsWithItsMessage() {
        Window w([](CChimkoDoc& d) { d.options.kitchenMessageSeconds = 30; });
        CBellRinger* r = w.view()->Ringer();
        QLineEdit* edit = w.KitchenEdit(kKitchenStandard);
        r->Kitchen().kitchenRemaining[kKitchenStandard] = 5;  // half a second
        QCOMPARE(r->Kitchen().StartKitchenTimer(kKitchenStandard), 1);
        QVERIFY(edit->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("標準  0分00秒5"), 2000);
        std::vector<Seen> seen;
        WhenMessageOpens(&seen, [](CAlarmMsgDlg* dlg) { dlg->reject(); });
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t{1}, 10000);
        QVERIFY(seen[0].text.contains(QStringLiteral("キッチン・タイマーのカウントダウンが終了しました。")));
        QCOMPARE(seen[0].secondsLeft, 30);
        QVERIFY(!edit->isVisible());
        QCOMPARE(r->Kitchen().kitchenRemaining[kKitchenStandard], -1);
    }

    void clickingIntoARunningCountdownStopsIt() {
        Window w([](CChimkoDoc&) {});
        CBellRinger* r = w.view()->Ringer();
        QLineEdit* edit = w.KitchenEdit(kKitchenMainEvent);
        r->Kitchen().kitchenRemaining[kKitchenMainEvent] = 6000;
        QCOMPARE(r->Kitchen().StartKitchenTimer(kKitchenMainEvent), 1);
        QVERIFY(edit->isVisible());
        w.frame->activateWindow();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!r->Kitchen().IsRunning(kKitchenMainEvent), 2000);
        QVERIFY(!edit->isVisible());
        QCOMPARE(r->Kitchen().kitchenRemaining[kKitchenMainEvent], -1);
    }

    void theNoticeReachesTheNeighbourWhileTheClockGoesOn() {
        testsupport::LoopbackReceiver receiver;
        Window w([&](CChimkoDoc& d) {
            Quiet(d.settings[2], 10, 1, "notice");
            d.settings[2].mainNotifyEnabled = 1;
            d.settings[2].mainNotifyTool = 2;
            d.settings[2].mainNotifyLevel = 15;
            common::SetFieldText(d.settings[2].mainNotifyComputer, "127.0.0.1");
            d.options.notifyPort = receiver.port();
        });
        // A neighbour that takes its time: the sequence must not block the window.
        struct SlowSender : INoticeSender {
            SocketNoticeSender real;
            int Send(const std::string& host, uint16_t port, const std::string& bytes) override {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                return real.Send(host, port, bytes);
            }
        } slow;
        w.view()->Ringer()->SetNoticeSender(&slow);
        int timerFires = 0;
        QTimer other;
        QObject::connect(&other, &QTimer::timeout, [&] { ++timerFires; });
        other.start(20);
        w.TickAt(10, 1, 0);
        other.stop();
        const std::vector<std::string> got = receiver.WaitForMessages(1, 10000);
        QCOMPARE(got.size(), size_t{1});
        QVERIFY(got[0].rfind("#tOOLNUM=02$tOOLNUM #sENDER=", 0) == 0);
        QVERIFY(got[0].find("#lEVEL=0015$lEVEL #lOGIC=2$lOGIC") != std::string::npos);
        QCOMPARE(receiver.Connections(), size_t{1});
        // Timers kept firing while the notice was on its way.
        QVERIFY2(timerFires >= 5, qPrintable(QString::number(timerFires)));
    }

    void aMailFileErrorIsShownAndEndsTheBell() {
        testsupport::LoopbackReceiver receiver;
        Window w([&](CChimkoDoc& d) {
            Quiet(d.settings[3], 10, 1, "mail");
            // The additional body text wtptextm_004.txt was never written.
            d.settings[3].mainMailEnabled = 1;
            d.settings[3].mainMailAppendBody = 1;
            common::SetFieldText(d.settings[3].mainMailAddress, "a@example.jp");
            // A later step of the same bell, to see whether the bell went on.
            d.settings[3].mainNotifyEnabled = 1;
            common::SetFieldText(d.settings[3].mainNotifyComputer, "127.0.0.1");
            d.options.notifyPort = receiver.port();
        });
        w.TickAt(10, 1, 0);
        QCOMPARE(w.prompt.shown.size(), size_t{1});
        QCOMPARE(w.prompt.shown[0].text, w.dir / "wtptextm_004.txt" + " が見つかりませんでした。");
        QVERIFY(w.prompt.shown[0].buttons == platform::PromptButtons::Ok);
        QVERIFY(w.prompt.shown[0].icon == platform::PromptIcon::None);
        QVERIFY(!w.view()->Slot().has_value());
        QVERIFY(!common::FileExists(w.dir / "WtpSendInf_004m.txt"));
        QVERIFY(receiver.WaitForMessages(1, 300).empty());
    }
};

QTEST_MAIN(BellRingerTest)
#include "bell_ringer_test.moc"
