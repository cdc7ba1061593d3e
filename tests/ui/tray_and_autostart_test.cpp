// The tray icon's tool tip and menu, and the settings menu's autostart item.
// The tray object is made directly, so this runs without a desktop tray too.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/tray_icon.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "support/main_window_fixture.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {

// The main window on the settings a new document makes.
struct Window : testsupport::MainWindowFixture<> {
    Window() : MainWindowFixture({}, testsupport::StartSettings::AsMade) {}
};

}  // namespace

class TrayAndAutostartTest : public QObject {
    Q_OBJECT

private slots:
    // A tray that is not there at start is asked for again, with pauses that
    // grow, and the icon is added once, when it comes.
    void aLateTrayIsAskedForAgainUntilItComes() {
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> asked;
        int added = 0;
        CTrayWaiter waiter(
            [&] {
                asked.push_back(clock.elapsed());
                return asked.size() == 3;
            },
            [&] { ++added; });
        QVERIFY(waiter.Waiting());
        QTRY_COMPARE_WITH_TIMEOUT(added, 1, 10000);
        QVERIFY(!waiter.Waiting());
        QCOMPARE(asked.size(), size_t{3});
        // 250 ms, then 500 ms, then 1 s (a coarse timer may come up to 5 % early).
        const auto atLeast = [](qint64 pause, int ms) { return pause >= ms * 9 / 10; };
        QVERIFY2(atLeast(asked[0], CTrayWaiter::kFirstWaitMs), qPrintable(QString::number(asked[0])));
        QVERIFY2(atLeast(asked[1] - asked[0], 2 * CTrayWaiter::kFirstWaitMs),
                 qPrintable(QString::number(asked[1] - asked[0])));
        QVERIFY2(atLeast(asked[2] - asked[1], 4 * CTrayWaiter::kFirstWaitMs),
                 qPrintable(QString::number(asked[2] - asked[1])));
        QTest::qWait(600);
        QCOMPARE(asked.size(), size_t{3});
        QCOMPARE(added, 1);
    }

    void toolTipIsTheCaptionAndTheRunningKitchenTimers() {
        // An empty list adds no line and no trailing line break. Each entry of a filled list is
        // put on a line of its own after the next bell.
        QCOMPARE(TrayToolTip(QStringLiteral("n"), {}), QStringLiteral("Chimko\nn"));
        QCOMPARE(TrayToolTip(QStringLiteral("n"), {QStringLiteral("a"), QStringLiteral("b")}),
                 QStringLiteral("Chimko\nn\na\nb"));

        Window w;
        CChimkoTray tray(*w.frame);
        w.frame->View()->Tick();
        QCOMPARE(tray.ToolTip(), QStringLiteral("Chimko\nアラームの予定はありません"));
        // A setting at 12:00 on 2026-03-02 (a Monday); its pre-bell is off.
        AlarmSetting& s = w.doc->settings[7];
        s.enabled = 1;
        s.mode = 1;
        s.hour = 12;
        s.minute = 0;
        s.preEnabled = 0;
        common::SetFieldText(s.title, common::Utf8ToSjisLossy("昼休み"));
        // The setting was written straight into the document, so the schedule has to be worked out
        // again before a tick can show it.
        w.frame->View()->RefreshSchedule();
        w.frame->View()->Tick();
        // Index 7 of the settings is shown as T08, as the displayed numbers start at 1.
        const QString nextBell = QStringLiteral("次のアラーム 26/03/02(月) 12:00 T08 昼休み");
        QCOMPARE(tray.ToolTip(), QStringLiteral("Chimko\n") + nextBell);
        // The countdown's seconds do not change it.
        const QString before = tray.ToolTip();
        w.clock.Set(common::MakeLocalTime(2026, 3, 2, 10, 0, 7));
        w.frame->View()->Tick();
        QCOMPARE(tray.ToolTip(), before);
        // A running kitchen timer adds its countdown line on the next tick.
        CBellRinger* ringer = w.frame->View()->Ringer();
        QVERIFY(ringer->Kitchen().StartFromDialog(2, 3 * 600));
        w.frame->View()->Tick();
        // The test does not presume which timer the dialog call started, so it looks for the
        // running one; -1 means that none runs.
        int running = -1;
        for (int k = 0; k < kKitchenTimerCount; ++k) {
            if (ringer->Kitchen().IsRunning(k)) running = k;
        }
        QVERIFY(running >= 0);
        // The timer's own ticker fills its edit.
        QTRY_VERIFY(!w.frame->View()->KitchenCountdown(running).isEmpty());
        // The tool tip is brought up to date by a tick, so one more is needed now that the edit
        // has text. The countdown is read right after it, without returning to the event loop, so
        // both sides show the same second.
        w.frame->View()->Tick();
        const QString kitchenText = w.frame->View()->KitchenCountdown(running);
        QCOMPARE(tray.ToolTip(), QStringLiteral("Chimko\n") + nextBell + QLatin1Char('\n') + kitchenText);
        ringer->StopAllKitchenTimers();
    }

    void showHideTogglesTheWindow() {
        Window w;
        CChimkoTray tray(*w.frame);
        QVERIFY(w.frame->isVisible());
        tray.ShowHideAction()->trigger();
        QVERIFY(!w.frame->isVisible());
        tray.ShowHideAction()->trigger();
        QVERIFY(w.frame->isVisible());
        w.frame->showMinimized();
        // Qt still counts a minimized window as visible, so a toggle that looked at isVisible()
        // alone would hide it here instead of restoring it.
        tray.ShowHideAction()->trigger();
        QVERIFY(w.frame->isVisible() && !w.frame->isMinimized());
    }

    void quitTakesTheNormalExitAndTheFilesAreWritten() {
        Window w;
        const std::string options = w.dir / "Chimko.cfg";
        // Any options file already there is removed, so the size check at the end can only pass on
        // a newly written one.
        std::remove(options.c_str());
        CChimkoTray tray(*w.frame);
        // Also from a window hidden in the tray.
        tray.ShowHideAction()->trigger();
        QSignalSpy closed(w.frame.get(), &CMainFrame::closed);
        tray.QuitAction()->trigger();
        // wait() counts only a signal sent while it waits, so the frame has to close from the
        // event loop, after trigger() has returned.
        QVERIFY(closed.wait(5000));
        // What the program does after its event loop: the view writes the files.
        w.frame.reset();
        QCOMPARE(common::FileSize(options), int64_t{2040});
        QVERIFY(w.prompt.shown.empty());  // no close question on the way
    }

    void autostartItemWritesAndRemovesTheEntry() {
        TempDir config;
        // This is set before the window is built, so the item reads and writes the temporary
        // folder and leaves the user's own autostart entries alone.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
        Window w;
        QAction* item = w.frame->Action(FrameCommand::Autostart);
        QVERIFY(item && item->isCheckable());
        const std::string entry = config / "autostart/chimko.desktop";

        item->trigger();
        QVERIFY(item->isChecked());
        std::string text;
        QVERIFY(common::ReadFileBytes(entry, text, nullptr));
        QCOMPARE(QString::fromStdString(text), QString::fromStdString(platform::AutostartEntryText(
                                                   ChimkoAutostartEntry(platform::ExecutablePath()))));
        QVERIFY(text.find("\"--minimized\"") != std::string::npos);

        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!common::FileExists(entry));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void autostartFailureIsShown() {
        TempDir config;
        // A plain file with the folder's name makes it impossible to create the entry below it,
        // whatever rights the test runs with.
        config.Write("autostart", "a file where the folder should be");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
        Window w;
        w.frame->OnCommand(FrameCommand::Autostart);
        QCOMPARE(w.prompt.shown.size(), size_t{1});
        // The mark shows whether the entry exists, so a failed write must leave the item
        // unchecked.
        QVERIFY(!w.frame->Action(FrameCommand::Autostart)->isChecked());
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_MAIN(TrayAndAutostartTest)
#include "tray_and_autostart_test.moc"
