// The bells' notices to the desktop, in the real main window with a recording
// notifier: which bells send one and what it says, the stop action and the
// sound it ends, and the settings menu's check item with its file.
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "chimko/actions/sound_player.h"
#include "chimko/store/desktop_settings.h"
#include "chimko/ui/alarm_msg_dlg.h"
#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/desktop_notifier.h"
#include "chimko/ui/main_frame.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/main_window_fixture.h"
#include "support/sample_setting.h"

using namespace chimko;

namespace {

struct RecordingNotifier : IBellNotifier {
    struct Sent {
        DesktopNotice notice;
        std::function<void()> onStop;
        std::function<void()> onShow;
        NoticeKey key = 0;
    };
    std::vector<Sent> sent;
    std::vector<NoticeKey> closed;
    NoticeKey NotifyBell(const DesktopNotice& notice, std::function<void()> onStop,
                         std::function<void()> onShow) override {
        // Keys that are not simply 1, 2, ...: the ringer must keep the one it got.
        const NoticeKey key = 1000 + 7 * (sent.size() + 1);
        sent.push_back({notice, std::move(onStop), std::move(onShow), key});
        return key;
    }
    void CloseBell(NoticeKey key) override { closed.push_back(key); }
    bool Closed(size_t i) const {
        return std::find(closed.begin(), closed.end(), sent[i].key) != closed.end();
    }
};

// A setting due at hh:mm of the test day with nothing but what a test turns on.
void Quiet(AlarmSetting& s, int hour, int minute, const char* titleUtf8) {
    testsupport::QuietSetting(s, hour, minute, titleUtf8);
}

// A sound file in the program folder for a setting's bell (the sound itself
// is not heard here).
std::string Sound(const CChimkoDoc& d, const std::string& name) {
    const std::string path = d.ProgramFolder() + name;
    std::ofstream(path, std::ios::binary) << "RIFF";
    return path;
}

// The main window with the recording notifier on its bells.
struct Window : testsupport::MainWindowFixture<> {
    RecordingNotifier notifier;

    explicit Window(const Prepare& prepare) : MainWindowFixture(prepare) {
        Ringer()->SetBellNotifier(&notifier);
    }
    ~Window() { frame.reset(); }  // before the notifier goes
    CBellRinger* Ringer() { return view()->Ringer(); }
    CSoundPlayer& Player() { return *view()->soundPlayer(); }
};

// Once the next message window is open, runs then() and closes the window
// with Esc (which leaves the sound alone). Bounded: five seconds.
void WhenMessageOpens(std::function<void()> then) {
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dlg = qobject_cast<CAlarmMsgDlg*>(QApplication::activeModalWidget());
        if (!dlg && started->elapsed() < 5000) return;
        poll->stop();
        poll->deleteLater();
        if (!dlg) return;
        then();
        dlg->reject();
    });
    poll->start(10);
}

}  // namespace

class BellNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void aBellWithAWindowNotifiesAndItsStopEndsItsSound() {
        Window w([](CChimkoDoc& d) {
            AlarmSetting& s = d.settings[0];
            Quiet(s, 10, 1, "朝の会議");
            s.mainMessageEnabled = 1;
            common::SetFieldText(s.mainMessage, common::Utf8ToSjisLossy("資料を持つ"));
            s.mainSoundEnabled = 1;
            common::SetFieldText(s.mainSoundFile, Sound(d, "bell.wav"));
        });
        bool soundedBeforeStop = false;
        bool silentAfterStop = false;
        WhenMessageOpens([&] {
            if (w.notifier.sent.size() != 1 || !w.notifier.sent[0].onStop) return;
            soundedBeforeStop = !w.Player().IsIdle();
            w.notifier.sent[0].onStop();
            silentAfterStop = w.Player().IsIdle();
        });
        w.TickAt(10, 1, 0);
        QCOMPARE(w.notifier.sent.size(), size_t{1});
        QCOMPARE(w.notifier.sent[0].notice.summary, std::string("朝の会議"));
        QCOMPARE(w.notifier.sent[0].notice.body, std::string("10:01 お時間ですょ\n資料を持つ"));
        QVERIFY(soundedBeforeStop);
        QVERIFY(silentAfterStop);
    }

    void aNoticeStopsOnlyItsOwnBellsSound() {
        Window w([](CChimkoDoc& d) {
            for (int i : {0, 1}) {
                AlarmSetting& s = d.settings[i];
                Quiet(s, 10, 1, i == 0 ? "first" : "second");
                s.mainMessageEnabled = 1;
                s.mainSoundEnabled = 1;
                common::SetFieldText(s.mainSoundFile, Sound(d, i == 0 ? "first.wav" : "second.wav"));
            }
        });
        bool secondPlaysAfterFirstStop = false;
        bool silentAfterSecondStop = false;
        WhenMessageOpens([&] {
            // The second bell of the minute rings while the first window is open.
            WhenMessageOpens([&] {
                if (w.notifier.sent.size() != 2) return;
                w.notifier.sent[0].onStop();  // the first bell's sound was replaced
                secondPlaysAfterFirstStop = !w.Player().IsIdle();
                w.notifier.sent[1].onStop();
                silentAfterSecondStop = w.Player().IsIdle();
            });
            w.TickAt(10, 1, 0);
            w.TickAt(10, 1, 0);
        });
        w.TickAt(10, 1, 0);
        QCOMPARE(w.notifier.sent.size(), size_t{2});
        QCOMPARE(w.notifier.sent[1].notice.summary, std::string("second"));
        QVERIFY(secondPlaysAfterFirstStop);
        QVERIFY(silentAfterSecondStop);
    }

    void onlyBellsWithAWindowNotify() {
        Window w([](CChimkoDoc& d) {
            // 10:01: a sound and no window; 10:02: a window and no sound.
            Quiet(d.settings[0], 10, 1, "sound only");
            d.settings[0].mainSoundEnabled = 1;
            common::SetFieldText(d.settings[0].mainSoundFile, Sound(d, "bell.wav"));
            Quiet(d.settings[1], 10, 2, "");
            d.settings[1].mainMessageEnabled = 1;
        });
        w.TickAt(10, 1, 0);
        QVERIFY(w.notifier.sent.empty());
        WhenMessageOpens([] {});
        w.TickAt(10, 2, 0);
        QCOMPARE(w.notifier.sent.size(), size_t{1});
        QCOMPARE(w.notifier.sent[0].notice.summary, std::string("Chimko"));  // no title
        QCOMPARE(w.notifier.sent[0].notice.body, std::string("10:02 お時間ですょ"));
        QVERIFY(!w.notifier.sent[0].onStop);  // no sound of its own to stop
    }

    void everyKitchenTimerEndNotifies() {
        Window w([](CChimkoDoc& d) {
            common::SetFieldText(d.options.kitchenSound, Sound(d, "KtmBell.wav"));
            // The reserved setting's main bell has neither window nor sound.
            d.options.kitchenSettingNo = 5;
            Quiet(d.settings[4], 0, 0, "キッチンタイマー用にリザーブ");
            d.settings[4].enabled = 0;
        });
        CBellRinger* r = w.Ringer();
        bool kitchenSounding = false;
        bool stoppedByNotice = false;
        WhenMessageOpens([&] {
            if (w.notifier.sent.size() != 1 || !w.notifier.sent[0].onStop) return;
            kitchenSounding = !w.Player().IsIdle();
            w.notifier.sent[0].onStop();
            stoppedByNotice = w.Player().IsIdle();
        });
        r->Kitchen().kitchenIndex = kKitchenStandard;
        r->OnKitchenTimerEnd();
        QCOMPARE(w.notifier.sent.size(), size_t{1});
        QCOMPARE(w.notifier.sent[0].notice.summary, std::string("Chimko"));
        QCOMPARE(w.notifier.sent[0].notice.body,
                 std::string("10:00 キッチン・タイマーのカウントダウンが終了しました。"));
        QVERIFY(kitchenSounding);
        QVERIFY(stoppedByNotice);

        // The event timer rings the reserved setting: no window, yet a notice.
        r->Kitchen().kitchenIndex = kKitchenMainEvent;
        r->OnKitchenTimerEnd();
        QCOMPARE(w.notifier.sent.size(), size_t{2});
        QCOMPARE(w.notifier.sent[1].notice.summary, std::string("キッチンタイマー用にリザーブ"));
        QCOMPARE(w.notifier.sent[1].notice.body, std::string("10:00 お時間ですょ"));
        QVERIFY(!w.notifier.sent[1].onStop);
    }

    // Each way of answering a bell with a window takes its notice off the
    // desktop, once, and only that bell's notice.
    void aNoticeLeavesWhenItsBellIsAnswered_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("window OK") << "ok";
        QTest::newRow("window Esc") << "esc";
        QTest::newRow("stop action of the notice") << "stop action";
        QTest::newRow("stop mark of the main window") << "stop mark";
        QTest::newRow("window closed by itself") << "by itself";
    }
    void aNoticeLeavesWhenItsBellIsAnswered() {
        QFETCH(QString, answer);
        Window w([&](CChimkoDoc& d) {
            AlarmSetting& s = d.settings[0];
            Quiet(s, 10, 1, "朝の会議");
            s.mainMessageEnabled = 1;
            s.mainSoundEnabled = 1;
            common::SetFieldText(s.mainSoundFile, Sound(d, "bell.wav"));
            // The window's own time limit; the other answers come first.
            if (answer == "by itself") {
                s.mainMessageAutoClose = 1;
                d.options.mainMessageSeconds = 1;
            }
        });
        bool openWhileShown = false;
        bool closedBeforeAnswer = true;
        bool closedWithWindowOpen = false;
        auto* poll = new QTimer;
        QElapsedTimer started;
        started.start();
        QObject::connect(poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<CAlarmMsgDlg*>(QApplication::activeModalWidget());
            if (!dlg && started.elapsed() < 5000) return;
            poll->stop();
            poll->deleteLater();
            if (!dlg || w.notifier.sent.size() != 1) return;
            openWhileShown = dlg->isVisible();
            closedBeforeAnswer = w.notifier.Closed(0);
            if (answer == "ok") {
                dlg->accept();
            } else if (answer == "esc") {
                QTest::keyClick(dlg, Qt::Key_Escape);
            } else if (answer == "stop action") {
                w.notifier.sent[0].onStop();
                closedWithWindowOpen = w.notifier.Closed(0) && dlg->isVisible();
                dlg->reject();
            } else if (answer == "stop mark") {
                QTest::mouseClick(w.frame->View(), Qt::LeftButton, {}, QPoint(400, 100));
                closedWithWindowOpen = w.notifier.Closed(0) && dlg->isVisible();
                dlg->reject();
            }
            // "by itself": the window's timer ends it.
        });
        poll->start(10);
        w.TickAt(10, 1, 0);
        QVERIFY(openWhileShown);
        QVERIFY(!closedBeforeAnswer);
        QCOMPARE(w.notifier.closed, std::vector<IBellNotifier::NoticeKey>{w.notifier.sent[0].key});
        if (answer == "stop action" || answer == "stop mark") QVERIFY(closedWithWindowOpen);
    }

    void aClickOnTheNoticeBringsItsWindowUp() {
        Window w([](CChimkoDoc& d) {
            Quiet(d.settings[0], 10, 1, "t");
            d.settings[0].mainMessageEnabled = 1;
        });
        QWidget other;
        other.show();
        bool shownAndActive = false;
        WhenMessageOpens([&] {
            auto* dlg = qobject_cast<CAlarmMsgDlg*>(QApplication::activeModalWidget());
            if (w.notifier.sent.size() != 1 || !w.notifier.sent[0].onShow || !dlg) return;
            dlg->showMinimized();
            other.activateWindow();
            w.notifier.sent[0].onShow();
            shownAndActive = dlg->isVisible() && !dlg->isMinimized() && QApplication::activeWindow() == dlg;
        });
        w.TickAt(10, 1, 0);
        QVERIFY(shownAndActive);
        // Once the window is answered, a late click brings the main window up.
        w.frame->showMinimized();
        w.notifier.sent[0].onShow();
        QVERIFY(!w.frame->isMinimized());
    }

    void theSettingsMenuItemSwitchesTheOptionAndItsFile() {
        Window w([](CChimkoDoc&) {});
        CDesktopNotifier notifier([] {
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
        });
        QAction* item = w.frame->Action(FrameCommand::DesktopNotifications);
        QVERIFY(item && item->isCheckable());
        QCOMPARE(item->text(), QString::fromUtf8(kDesktopNotificationsCaption));
        QVERIFY(!item->isEnabled());  // nothing to switch yet
        w.frame->SetDesktopNotifier(&notifier);
        QVERIFY(item->isEnabled() && !item->isChecked());
        const std::string file = DesktopSettingsPath(w.doc->DataFolder(), w.doc->BaseName());
        QCOMPARE(file, w.dir / "Chimko-desktop.conf");

        item->trigger();
        QVERIFY(notifier.Enabled());
        QVERIFY(item->isChecked());
        QVERIFY(LoadDesktopSettings(file).settings.notifications);
        item->trigger();
        QVERIFY(!notifier.Enabled());
        QVERIFY(!item->isChecked());
        QCOMPARE(LoadDesktopSettings(file).state, DesktopSettingsState::Loaded);
        QVERIFY(!LoadDesktopSettings(file).settings.notifications);
        QVERIFY(w.prompt.shown.empty());

        // A file that cannot be written: the option stays as it was, and the user is told.
        std::remove(file.c_str());
        QVERIFY(QDir().mkdir(QString::fromStdString(file)));
        item->trigger();
        QVERIFY(!notifier.Enabled());
        QVERIFY(!item->isChecked());
        QCOMPARE(w.prompt.shown.size(), size_t{1});
        QVERIFY(w.prompt.shown[0].text.find("デスクトップへの通知の設定を保存できませんでした。") == 0);
        QVERIFY(w.prompt.shown[0].text.find(file) != std::string::npos);
        w.frame->SetDesktopNotifier(nullptr);
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QTEST_MAIN(BellNoticesTest)
#include "bell_notices_test.moc"
