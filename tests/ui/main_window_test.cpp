// The main window: frame commands, size modes, the close question, the form's
// lists, copy and paste, page captions, band hit areas, the clock tick and the
// alarm-file commands with their timer handling.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "chimko/actions/sound_player.h"
#include "chimko/scheduler/list_texts.h"
#include "chimko/ui/alarm_set_dlg.h"
#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/option_dlg.h"
#include "chimko/ui/status_line.h"
#include "chimko/ui/tool_settings_dlg.h"
#include "chimko/ui/user_guide.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/fake_prompt.h"
#include "support/main_window_fixture.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {

// Resolves links and relative parts, so a temporary folder reached through a link compares equal
// to the path the program reports. The error_code overload does not throw: for a path that does
// not exist the result is an empty string.
std::string RealPath(const std::string& path) {
    std::error_code ec;
    return std::filesystem::canonical(path, ec).string();
}

// A prompt that also notes whether the clock ran while a file was chosen.
class TimerWatchingPrompt : public FakePrompt {
public:
    // Filled in by MainWindow once its view exists. Until then it is empty, and ChooseFile()
    // records nothing rather than calling an empty function.
    std::function<bool()> clockRunning;
    std::vector<bool> clockWhileChoosing;
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest& req) override {
        // The clock is sampled before the base class answers, so the entry shows the state at the
        // moment the file question comes up. Each request adds one entry, for saving as well as
        // for opening, so a test that does both reads the latest with back().
        if (clockRunning) clockWhileChoosing.push_back(clockRunning());
        return FakePrompt::ChooseFile(req);
    }
};

// Fills in the fields that decide when a bell rings, and its title. A pre-bell comes 5 minutes
// ahead, so 11:30 gives one at 11:25; without preBell the 5 is stored but preEnabled stays 0.
// Sounds and messages are left as they were, so a test that needs them sets them itself. The title
// is stored as Shift-JIS and compared as UTF-8 after the program has converted it back.
void SetUp(AlarmSetting& s, int hour, int minute, bool preBell, const char* titleUtf8) {
    s.enabled = 1;
    s.mode = 1;  // every day
    s.hour = hour;
    s.minute = minute;
    s.preEnabled = preBell ? 1 : 0;
    s.preMinutes = 5;
    common::SetFieldText(s.title, common::Utf8ToSjisLossy(titleUtf8));
}

// The main window with the prompt that watches the clock, the keyboard's
// modifiers as the test sets them, and a ring that records each bell.
struct MainWindow : testsupport::MainWindowFixture<TimerWatchingPrompt> {
    // Read through the lambda at the moment the frame asks, so a test can change it after the
    // window is built.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    std::vector<std::pair<int, BellKind>> rings;

    // The hooks capture this, so the object has to stay where it was constructed. They go in after
    // the base constructor, since they need the frame and the view it made.
    explicit MainWindow(const Prepare& prepare = {}) : MainWindowFixture(prepare) {
        frame->SetModifierSource([this] { return modifiers; });
        // The ring records each bell and frees the slot, as the firing sequence
        // does after its switch step.
        view()->Ringer()->SetRingStandIn([this](FiringSlot& slot) {
            // The bell is copied out before the reset, because slot-> has no value to read
            // afterwards. Leaving the slot filled would hold back the next bell, as
            // occupiedSlotWaits() shows.
            rings.emplace_back(slot->settingNo, slot->kind);
            slot.reset();
        });
        prompt.clockRunning = [this] { return view()->ClockTimerActive(); };
    }
    // Members of a derived struct are destroyed before those of its base, so without this reset
    // the frame, which belongs to the fixture, would outlive the fields its hooks reach through
    // this.
    ~MainWindow() { frame.reset(); }  // before the rings and the modifiers go

    // These accessors ask for the widget by its published object name at each call and keep no
    // pointer, so they hold no widget past the life of the frame.
    CStatusLine* statusLine() { return Child<CStatusLine>(CChimkoView::kStatusLineName); }
    QTabWidget* tab() { return Child<QTabWidget>(CChimkoView::kListTabName); }
    QTreeWidget* scheduleList() { return Child<QTreeWidget>(CChimkoView::kScheduleListName); }
    QTreeWidget* settingsList() { return Child<QTreeWidget>(CChimkoView::kSettingsListName); }
    QLabel* listCaption() { return Child<QLabel>(CChimkoView::kListCaptionName); }
    QPushButton* extendedButton() { return Child<QPushButton>(CChimkoView::kExtendedButtonName); }
    QPushButton* bellKindButton() { return Child<QPushButton>(CChimkoView::kBellKindButtonName); }
    QPushButton* copyButton() { return Child<QPushButton>(CChimkoView::kCopyButtonName); }
    QPushButton* pasteButton() { return Child<QPushButton>(CChimkoView::kPasteButtonName); }
    QLineEdit* pasteEdit() { return Child<QLineEdit>(CChimkoView::kPasteEditName); }
    // A double click on a list row, as the list reports it.
    void DoubleClick(QTreeWidget* list, int row) {
        // The row is made current first, as the first press of a real double click would do. The
        // signal is then emitted directly, so the list need not be visible:
        // editSettingCancelChangesNothing() uses it on the schedule while the settings page is in
        // front. The row must exist, since topLevelItem() gives null outside the list.
        QTreeWidgetItem* item = list->topLevelItem(row);
        list->setCurrentItem(item);
        emit list->itemDoubleClicked(item, 0);
    }
    // A mouse event at a client position of the form.
    void Mouse(QEvent::Type type, QPoint pos) {
        // For a release, the state of the held buttons no longer includes the one let go, hence
        // NoButton there and LeftButton for the other types. sendEvent() is synchronous, so the
        // view has handled the event by the time this returns.
        QMouseEvent e(type, pos, view()->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &e);
    }
    // Returns the texts of one row in column order, so at(0) is the number column. The row must
    // exist.
    QStringList Row(QTreeWidget* list, int row) {
        QStringList out;
        for (int c = 0; c < list->columnCount(); ++c) out << list->topLevelItem(row)->text(c);
        return out;
    }
    void SelectSetting(int no) {
        // Setting numbers start at 1 and rows at 0: setting 5 is row 4. The same shift holds
        // between a number and its place in doc->settings.
        QTreeWidget* l = settingsList();
        l->setCurrentItem(l->topLevelItem(no - 1));
    }
    // The setting of the bell next in line (0: none).
    int NextSettingNo() { return view()->Queue().Next() ? view()->Queue().Next()->bell.settingNo : 0; }
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// The commands that are enabled and greyed together by the useMailSender option. The test below
// loops over them for both states, then gives each its own expected parameters.
constexpr FrameCommand kSenderCommands[] = {FrameCommand::SenderStart, FrameCommand::SenderMainAddresses,
                                            FrameCommand::SenderGroupAddresses, FrameCommand::SenderOptions,
                                            FrameCommand::SenderFrom};

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one of the same name. The class has no fields, so nothing carries over from one test to the
// next. A failing QVERIFY or QCOMPARE returns from the function it stands in; inside a lambda that
// is just the lambda, which is why values seen in a dialog are stored and checked after it has
// closed.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // --- frame -------------------------------------------------------------

    void menuCommandsCarryTheirNumbersAndTexts() {
        MainWindow w;
        // The numbers are fixed: other programs and old files know them.
        const std::tuple<FrameCommand, int, const char*> expected[] = {
            {FrameCommand::ReportStandard, 32788, "アラーム設定情報書出(標準)"},
            {FrameCommand::ReportAllStandard, 32790, "標準レイアウト"},
            {FrameCommand::ReportDefaultCompact, 32795, "コンパクトレイアウト"},
            {FrameCommand::AlarmFileReload, 32803, "アラーム設定ファイル再読込み"},
            {FrameCommand::MiniSize, 32800, "ミニサイズ切替(&M)\tF2"},
            {FrameCommand::CompactSize, 32802, "コンパクトサイズ切替(&C)\tF3"},
            {FrameCommand::OpenProgramFolderQuit, 32796, "インストール先フォルダを開き終了(&Z)\tCtl+Alt+Z"},
            {FrameCommand::AppExit, 57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)\tCtl+Alt+X"},
            {FrameCommand::SenderMainAddresses, 32782, "   メインアドレス帳の編集(&M)"},
            {FrameCommand::KitchenTimer, 32810, "キッチンタイマー(&K)"},
            {FrameCommand::NewSetting, 32773, "新規アラーム設定(&N)"},
            {FrameCommand::AppAbout, 57664, "Chimko のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
            {FrameCommand::SupportPage, 32780, "サポート ページへ"},
        };
        // The action is looked up by its command, then both the text and the number kept in its
        // data are compared. The texts include the mnemonic after & and the key name after the
        // tab, so a change to either shows here.
        for (const auto& [id, number, text] : expected) {
            QAction* a = w.frame->Action(id);
            QVERIFY2(a, qPrintable(QString::number(number)));
            QCOMPARE(a->text(), U(text));
            QCOMPARE(a->data().toInt(), number);
        }
    }

    void mailSenderItemsFollowTheOptionAndStartWingtap() {
        MainWindow w([](CChimkoDoc& d) {
            d.options.useMailSender = 0;
            // The folder is stored with its closing slash, and the program name is appended to it:
            // /opt/wingtap/ and Wingtap give the /opt/wingtap/Wingtap expected below.
            common::SetFieldText(d.options.mailSenderFolder, "/opt/wingtap/");
        });
        for (FrameCommand id : kSenderCommands) QVERIFY(!w.frame->Action(id)->isEnabled());
        QVERIFY(w.frame->Action(FrameCommand::ReportStandard)->isEnabled());
        // A disabled QAction would not fire by itself, so the command is given to the frame
        // directly. That shows OnCommand() checks the option too and does not rely on the menu.
        w.frame->OnCommand(FrameCommand::SenderOptions);  // greyed: nothing starts
        QVERIFY(w.shell.calls.empty());

        w.doc->options.useMailSender = 1;
        // The option was changed in the document behind the frame's back, so the actions have to
        // be told to follow it.
        w.frame->UpdateCommandStates();
        for (FrameCommand id : kSenderCommands) QVERIFY(w.frame->Action(id)->isEnabled());
        w.shell.result = platform::kShellFileNotFound;  // missing: silent
        const std::tuple<FrameCommand, const char*, platform::ShowMode> table[] = {
            {FrameCommand::SenderStart, "", platform::ShowMode::Normal},
            {FrameCommand::SenderOptions, "/option /quit", platform::ShowMode::Minimized},
            {FrameCommand::SenderFrom, "/sender /quit", platform::ShowMode::Minimized},
            {FrameCommand::SenderMainAddresses, "/maddropen /quit", platform::ShowMode::Minimized},
            {FrameCommand::SenderGroupAddresses, "/gaddropen /quit", platform::ShowMode::Minimized},
        };
        for (const auto& [id, params, show] : table) {
            // Cleared for each command, so that the count of 1 and calls[0] belong to the command
            // just given and not to an earlier row.
            w.shell.calls.clear();
            w.frame->OnCommand(id);
            QCOMPARE(w.shell.calls.size(), size_t{1});
            QCOMPARE(w.shell.calls[0].file, std::string("/opt/wingtap/Wingtap"));
            QCOMPARE(w.shell.calls[0].params, std::string(params));
            QVERIFY(w.shell.calls[0].show == show);
        }
        // All five starts failed with file not found and none brought up a message, unlike the
        // program folder command, which reports its failure.
        QVERIFY(w.prompt.shown.empty());
    }

    // Each key has one expected mode, so both columns must have the same length. '2' is F2, '3' is
    // F3 and 'N' is a close answered with No; mode 0 is normal, 1 mini, 2 compact. The key of the
    // current mode leads back to 0 and the other key switches across: "322" goes 2, 1, 0. No on
    // close leads to mini from normal or compact, and back to normal from mini.
    void sizeModeSequences_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("modes");
        QTest::newRow("F2 F2") << "22" << QList<int>{1, 0};
        QTest::newRow("F3 F3") << "33" << QList<int>{2, 0};
        QTest::newRow("F2 F3 F2 F3") << "2323" << QList<int>{1, 2, 1, 2};
        QTest::newRow("F3 F2 F2") << "322" << QList<int>{2, 1, 0};
        QTest::newRow("F3 then No on close") << "3N" << QList<int>{2, 1};
        QTest::newRow("No on close twice") << "NN" << QList<int>{1, 0};
    }
    void sizeModeSequences() {
        QFETCH(QString, keys);
        QFETCH(QList<int>, modes);
        MainWindow w;
        const int full = w.frame->height();
        // The part of the frame outside the view, its menu included. It is measured rather than
        // fixed because it depends on style and font, and the expected heights below are built on
        // it.
        const int chrome = w.frame->height() - w.view()->height();
        QCOMPARE(full, CMainFrame::kHeight);
        QVERIFY(chrome > 0 && chrome < 60);
        // Keyboard shortcuts are matched for the active window, so F2 and F3 would go nowhere
        // without this.
        QApplication::setActiveWindow(w.frame.get());
        for (int i = 0; i < keys.size(); ++i) {
            const int heightBefore = w.frame->height();
            if (keys[i] == 'N') {
                // The answer has to be queued before close(), which asks the question and waits
                // for it. No refuses the close, so close() returns false, and marks a size change
                // instead.
                w.prompt.answers.push_back(platform::PromptAnswer::No);
                QVERIFY(!w.frame->close());
            } else {
                QTest::keyClick(w.frame.get(), keys[i] == '2' ? Qt::Key_F2 : Qt::Key_F3);
            }
            // The command only marks the change; the next tick applies it.
            QCOMPARE(w.view()->Frame().sizeMode, modes[i]);
            // The new mode is set at once, but the height has to stay as it was until Tick() runs
            // and clears the pending mark.
            QCOMPARE(w.view()->Frame().sizeChangePending, 1);
            QCOMPARE(w.frame->height(), heightBefore);
            w.view()->Tick();
            QCOMPARE(w.view()->Frame().sizeChangePending, 0);
            // Mini leaves no height for the view, compact leaves it 116 pixels, and normal is the
            // full height measured at the start. "322" therefore passes through chrome + 116,
            // chrome and full.
            const int expected = modes[i] == 1 ? chrome : modes[i] == 2 ? chrome + 116 : full;
            QCOMPARE(w.frame->height(), expected);
            QCOMPARE(w.frame->width(), CMainFrame::kWidth);
            // The tab and the list below are shown in normal size and hidden in both small ones.
            QCOMPARE(w.tab()->isVisible(), modes[i] == 0);
            QCOMPARE(w.scheduleList()->isVisible(), modes[i] == 0);
        }
    }

    void twoSizeCommandsInOneTickApplyOnlyTheLast() {
        MainWindow w;
        const int chrome = w.frame->height() - w.view()->height();
        // The first command sets mode 1 and the second replaces it with 2 before any tick. The
        // single tick then goes straight to chrome + 116, with no stop at the mini height.
        w.frame->OnCommand(FrameCommand::MiniSize);
        w.frame->OnCommand(FrameCommand::CompactSize);
        w.view()->Tick();
        QCOMPARE(w.view()->Frame().sizeMode, 2);
        QCOMPARE(w.frame->height(), chrome + 116);
    }

    void returnToNormalShowsTheSelectedPage() {
        MainWindow w;
        CChimkoView* v = w.view();
        // The settings page is chosen before shrinking. Coming back must show that page's widgets
        // alone: showing all hidden children again would also bring up the schedule list and its
        // buttons, which the checks below rule out.
        w.tab()->setCurrentIndex(1);
        w.frame->OnCommand(FrameCommand::MiniSize);
        v->Tick();
        QVERIFY(!w.settingsList()->isVisible());
        w.frame->OnCommand(FrameCommand::MiniSize);
        // Each size command needs its own tick. Without the one after the first command, the two
        // would cancel out and the window would never have been small.
        v->Tick();
        QVERIFY(w.settingsList()->isVisible());
        QVERIFY(w.copyButton()->isVisible());
        QVERIFY(w.pasteEdit()->isVisible());
        QVERIFY(!w.scheduleList()->isVisible());
        QVERIFY(!w.extendedButton()->isVisible());
        // One row for each setting, used or not.
        QCOMPARE(w.settingsList()->topLevelItemCount(), 50);
    }

    void closeQuestionAnswers() {
        MainWindow w;
        // Cancel keeps the window open like No, but must leave the size alone: mode and pending
        // mark both stay 0.
        w.prompt.answers = {platform::PromptAnswer::Cancel};
        QVERIFY(!w.frame->close());
        QCOMPARE(w.prompt.shown.size(), size_t{1});
        QCOMPARE(w.prompt.shown[0].text, std::string(kCloseQuestion));
        QVERIFY(w.prompt.shown[0].buttons == platform::PromptButtons::YesNoCancel);
        QVERIFY(w.prompt.shown[0].icon == platform::PromptIcon::Question);
        QCOMPARE(w.view()->Frame().sizeMode, 0);
        QCOMPARE(w.view()->Frame().sizeChangePending, 0);
        QVERIFY(w.frame->isVisible());

        // The question comes again at the next close, since a cancelled one leaves no trace. Yes
        // is the answer that lets close() succeed.
        w.prompt.answers = {platform::PromptAnswer::Yes};
        QVERIFY(w.frame->close());
        QVERIFY(!w.frame->isVisible());
    }

    void closeQuestionTextHasTheSevenPieces() {
        const std::string q = kCloseQuestion;
        QVERIFY(q.rfind("Chimko を終了しますか？\n\n", 0) == 0);
        QVERIFY(q.find("\n  　　いいえ:  「ミニサイズ表示」「通常サイズ表示」を切り替えます。\n") !=
                std::string::npos);
        // The length is checked first, because size() - 2 would wrap round for a text shorter than
        // two characters and compare() would throw.
        QVERIFY(q.size() > 4 && q.compare(q.size() - 2, 2, "\n\n") == 0);
        // The count is a difference type, which is long on 64-bit Linux; the suffix keeps both
        // sides of the comparison the same type.
        QCOMPARE(std::count(q.begin(), q.end(), '\n'), 10L);
    }

    void shiftOrNoConfirmationClosesAtOnce() {
        {
            MainWindow w;
            // Set after the window is built and read when the close comes, so Shift held at that
            // moment skips the question.
            w.modifiers = Qt::ShiftModifier;
            QVERIFY(w.frame->close());
            QVERIFY(w.prompt.shown.empty());
        }
        {
            MainWindow w;
            w.frame->OnCommand(FrameCommand::AppExit);  // posted: nothing happens before the event loop runs
            QVERIFY(w.frame->isVisible());
            // The question is switched off as soon as the command is given, while the close itself
            // waits in the event queue. When the close arrives it finds the flag cleared and asks
            // nothing.
            QCOMPARE(w.view()->Frame().confirmOnClose, 0);
            QTRY_VERIFY(!w.frame->isVisible());
            QVERIFY(w.prompt.shown.empty());
        }
    }

    void ctrlAltXExitsWithoutTheQuestion() {
        MainWindow w;
        // The same exit as AppExit, but reached through the key shortcut, which needs an active
        // window. QTRY_VERIFY then runs the event loop until the posted close has taken place.
        QApplication::setActiveWindow(w.frame.get());
        QTest::keyClick(w.frame.get(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(!w.frame->isVisible());
        QVERIFY(w.prompt.shown.empty());
    }

    void openProgramFolderAndQuit() {
        MainWindow w;
        w.shell.result = platform::kShellFileNotFound;
        w.frame->OnCommand(FrameCommand::OpenProgramFolder);
        // at() throws when there is no call, where [] would read past the end of an empty vector.
        QCOMPARE(w.shell.calls.at(0).file, w.dir.path());
        QCOMPARE(w.prompt.shown.at(0).text, std::string("Explore.exe が起動できませんでした。"));
        QVERIFY(w.frame->isVisible());

        w.shell.result = platform::kShellOk;
        // Drops the failure message of the first command, so that the empty check at the end
        // speaks for the second alone.
        w.prompt.shown.clear();
        w.frame->OnCommand(FrameCommand::OpenProgramFolderQuit);
        QCOMPARE(w.shell.calls.size(), size_t{2});
        QTRY_VERIFY(!w.frame->isVisible());
        QVERIFY(w.prompt.shown.empty());  // no question, no failure
    }

    void supportPageOpensTheUserGuideBesideTheProgram() {
        MainWindow w;
        // Written after the window was built, and still found by the command, so the guide must
        // not be looked up once in the constructor and remembered as missing.
        w.dir.Write("guide.html", "<!DOCTYPE html>");
        w.frame->OnCommand(FrameCommand::SupportPage);
        QCOMPARE(w.shell.calls.size(), size_t{1});
        QCOMPARE(w.shell.calls[0].file, platform::FileUrlFromPath(RealPath(w.dir / "guide.html")));
        QVERIFY(w.shell.calls[0].file.rfind("file:///", 0) == 0);
        QVERIFY(w.prompt.shown.empty());

        // Nothing to open it with: the message names the file to open by hand.
        w.shell.result = platform::kShellNoAssociation;
        // The same command again, now with the shell failing. The file still exists, so it is the
        // guide's path that the message has to carry and not the configured address.
        w.frame->OnCommand(FrameCommand::SupportPage);
        QCOMPARE(w.prompt.shown.size(), size_t{1});
        QVERIFY(w.prompt.shown[0].text.find(RealPath(w.dir / "guide.html")) != std::string::npos);
    }

    void supportPageWithoutAGuideOpensTheConfiguredAddress() {
        MainWindow w;
        // The temporary folder has no guide.html here, so the command falls back to the address.
        w.frame->OnCommand(FrameCommand::SupportPage);
        QCOMPARE(w.shell.calls.at(0).file, std::string(CMainFrame::SupportPageAddress()));
        QVERIFY(std::string(CMainFrame::SupportPageAddress()).rfind("http", 0) == 0);
        QVERIFY(w.prompt.shown.empty());
    }

    // The program folder is prefix/lib/chimko/, and the prefix is two levels above it, so the
    // second place to look is prefix/share/doc/chimko/guide.html. The first row has a guide in
    // both places and expects the one beside the program.
    void userGuideIsFoundBesideTheProgramThenInThePrefixDocFolder_data() {
        QTest::addColumn<QStringList>("files");  // made in the temporary folder
        QTest::addColumn<QString>("expected");   // relative to it; empty: none found
        const QString programs = "prefix/lib/chimko/";
        const QString doc = "prefix/share/doc/chimko/guide.html";
        QTest::newRow("beside the program")
            << QStringList{programs + "guide.html", doc} << programs + "guide.html";
        QTest::newRow("in the prefix's doc folder") << QStringList{doc} << doc;
        QTest::newRow("none") << QStringList{} << QString();
        // Writing a file x below guide.html turns guide.html into a folder, so its name exists but
        // it must not be taken for the guide.
        QTest::newRow("a folder is no guide") << QStringList{programs + "guide.html/x"} << QString();
        // From prefix/lib/chimko/, going up a single level gives prefix/lib, and a guide below
        // that must not be found.
        QTest::newRow("one level up is not the prefix")
            << QStringList{"prefix/lib/share/doc/chimko/guide.html"} << QString();
    }
    void userGuideIsFoundBesideTheProgramThenInThePrefixDocFolder() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        TempDir dir;
        // Made for all rows, so that a row without files still searches from a program folder that
        // exists.
        std::filesystem::create_directories(dir / "prefix/lib/chimko");
        for (const QString& f : files) {
            const std::string path = dir / f.toStdString();
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            dir.Write(f.toStdString(), "<!DOCTYPE html>");
        }
        const std::string found = FindUserGuide(dir / "prefix/lib/chimko/");
        // The expected path is resolved as well, since the search returns a resolved one. An empty
        // expectation is compared as it is, because joining it to the folder would name the folder
        // itself.
        QCOMPARE(found, expected.isEmpty() ? std::string() : RealPath(dir / expected.toStdString()));
    }

    void reportItemsWriteTheChosenReport() {
        MainWindow w([](CChimkoDoc& d) { SetUp(d.settings[4], 7, 30, false, "朝"); });
        const std::string target = w.dir / "report.txt";
        // The answer to the save question has to be ready before the command runs, because the
        // command asks for the file and writes it in one go.
        w.prompt.files = {target};
        w.frame->OnCommand(FrameCommand::ReportEnabledCompact);
        QCOMPARE(w.prompt.fileRequests.size(), size_t{1});
        QVERIFY(w.prompt.fileRequests[0].save);
        const std::string text = w.dir.Read("report.txt");
        QVERIFY(!text.empty());
        // The report is Shift-JIS, so it is converted before the search for Japanese text. The
        // line ends are plain bytes and are looked for in the text as read.
        QVERIFY(common::SjisToUtf8Lossy(text).find("有効のみ") != std::string::npos);
        QVERIFY(text.find("\r\n") != std::string::npos);
    }

    // --- lists, captions, copy and paste -------------------------------------

    void listsShowTheScheduleAndSettingsAfterARefill() {
        MainWindow w([](CChimkoDoc& d) {
            SetUp(d.settings[6], 11, 30, true, "会議");
            // With the pre-bell message below, this gives each row of setting 7 one mark: the
            // message shows as a small d in the second place of the pre-bell's "_d___", the sound
            // as a capital S in the first place of the main bell's "S____".
            d.settings[6].mainSoundEnabled = 1;
            d.settings[6].preMessageEnabled = 1;
            SetUp(d.settings[1], 12, 0, false, "昼食");
        });
        QTreeWidget* sched = w.scheduleList();
        QCOMPARE(sched->columnCount(), 5);
        QCOMPARE(sched->headerItem()->text(1), U("実行 年月日"));
        // Pre-bell 11:25, main bell 11:30, then 12:00.
        QCOMPARE(sched->topLevelItemCount(), 3);
        // The first column joins the kind of bell, * for a pre-bell and T for a main bell, with
        // the setting's number in two digits. settings[6] is therefore 07.
        QCOMPARE(w.Row(sched, 0).at(0), U("*07"));
        QCOMPARE(w.Row(sched, 0).at(2), U("11:25"));
        QCOMPARE(w.Row(sched, 0).at(3), U("_d___"));
        QCOMPARE(w.Row(sched, 1).at(0), U("T07"));
        QCOMPARE(w.Row(sched, 1).at(3), U("S____"));
        QCOMPARE(w.Row(sched, 1).at(4), U("会議"));
        QCOMPARE(w.Row(sched, 2).at(0), U("T02"));
        // The view shows exactly the rows the scheduler gives, converted.
        const auto rows = ScheduleListRows(*w.doc, w.view()->Queue().Table(), false, false);
        // The date is compared with what the scheduler gives rather than with a fixed text, so the
        // check is on the view's conversion from Shift-JIS.
        QCOMPARE(w.Row(sched, 2).at(1), QString::fromStdString(common::SjisToUtf8Lossy(rows[2].date)));

        QTreeWidget* settings = w.settingsList();
        QCOMPARE(settings->topLevelItemCount(), 50);
        const QStringList r7 = w.Row(settings, 6);
        QCOMPARE(r7.at(0), U("07"));
        QCOMPARE(r7.at(1), U("11:30"));
        // Just the first character is compared: it is the mark for enabled or disabled, and more
        // text may follow it. Setting 10 was never filled in and so has the mark for disabled.
        QCOMPARE(r7.at(3).left(1), U("●"));
        QCOMPARE(r7.at(4), U("会議"));
        QCOMPARE(w.Row(settings, 9).at(3).left(1), U("…"));

        // Main bells only hides the pre-bell row, extended display swaps the fields.
        w.bellKindButton()->click();
        // 11:25 drops out, which leaves 11:30 and 12:00, and the first row becomes the main bell
        // of setting 7.
        QCOMPARE(sched->topLevelItemCount(), 2);
        QCOMPARE(w.Row(sched, 0).at(0), U("T07"));
        w.bellKindButton()->click();
        QCOMPARE(sched->topLevelItemCount(), 3);
    }

    void pageCaptions() {
        MainWindow w([](CChimkoDoc& d) { d.options.dayStartHour = 5; });
        // The two buttons work independently, and the clicks below walk through all four
        // combinations. The extended day begins at dayStartHour and is 24 hours long: with 5 it
        // runs from 05:00 to 28:59, one minute before 5 + 24 = 29:00.
        QCOMPARE(w.listCaption()->text(), U("一般24時間表示(00:00-23:59)  本鈴&予鈴"));
        w.extendedButton()->click();
        QCOMPARE(w.listCaption()->text(), U("拡張24時間表示(05:00-28:59)  本鈴&予鈴"));
        w.bellKindButton()->click();
        QCOMPARE(w.listCaption()->text(), U("拡張24時間表示(05:00-28:59)  本鈴のみ"));
        w.extendedButton()->click();
        QCOMPARE(w.listCaption()->text(), U("一般24時間表示(00:00-23:59)  本鈴のみ"));
        QVERIFY(w.scheduleList()->isVisible() && !w.settingsList()->isVisible());
        QVERIFY(w.extendedButton()->isVisible() && !w.copyButton()->isVisible());

        // Changing the page swaps the caption and the buttons as well as the list. Neither of the
        // two display settings appears in this caption.
        w.tab()->setCurrentIndex(1);
        QCOMPARE(w.listCaption()->text(), U("アラーム設定一覧表 [●：有効  …：無効]"));
        QVERIFY(!w.scheduleList()->isVisible() && w.settingsList()->isVisible());
        QVERIFY(!w.bellKindButton()->isVisible() && w.pasteButton()->isVisible());
        QCOMPARE(w.tab()->tabText(0), U("アラーム実行予定表"));
        QCOMPARE(w.tab()->tabText(1), U("アラーム設定一覧表"));
    }

    void extendedDisplayAtStartFollowsTheOption() {
        MainWindow w([](CChimkoDoc& d) {
            d.options.extendedViewAtStart = 1;
            d.options.dayStartHour = 6;
        });
        // The option has to be in place before the window is built, which is what the prepare
        // function is for. With 6 as the first hour the day ends at 29:59.
        QCOMPARE(w.listCaption()->text(), U("拡張24時間表示(06:00-29:59)  本鈴&予鈴"));
    }

    void copyAndPasteRules() {
        MainWindow w([](CChimkoDoc& d) {
            SetUp(d.settings[2], 9, 0, false, "source");  // 3 is enabled (its 9:00 is past)
            SetUp(d.settings[4], 11, 0, false, "target");
        });
        w.tab()->setCurrentIndex(1);

        // Copy without a selection gives 0.
        w.copyButton()->click();
        QCOMPARE(w.pasteEdit()->text(), U("0"));

        w.SelectSetting(3);
        w.copyButton()->click();
        QCOMPARE(w.pasteEdit()->text(), U("3"));

        // Onto itself, 0, 51: nothing.
        const AlarmSetting before = w.doc->settings[2];
        // 3 is the selected setting itself; 0 and 51 lie just outside the valid numbers 1 to 50.
        // The whole record is compared byte by byte, so a change in any field would show.
        for (const char* typed : {"3", "0", "51"}) {
            w.pasteEdit()->setText(typed);
            w.SelectSetting(3);
            w.pasteButton()->click();
            QVERIFY(std::memcmp(&w.doc->settings[2], &before, sizeof before) == 0);
        }
        // A number out of range is ignored without a word, while text that is no number brings a
        // message, as the end of this test shows.
        QVERIFY(w.prompt.shown.empty());

        // Onto enabled setting 5: a disabled copy; its bell leaves the schedule.
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 2);
        w.pasteEdit()->setText("3");
        w.SelectSetting(5);
        w.pasteButton()->click();
        // The source is enabled but its copy is not, whatever the target was before. The schedule
        // therefore falls from two bells to one: 11:00 of setting 5 is gone and setting 3 stays.
        QCOMPARE(w.doc->settings[4].enabled, 0);
        QCOMPARE(std::string(common::FieldText(w.doc->settings[4].title)), std::string("source"));
        QCOMPARE(w.doc->settings[4].hour, 9);
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 1);
        QCOMPARE(w.Row(w.settingsList(), 4).at(4), U("source"));

        // No selection: nothing.
        w.settingsList()->clearSelection();
        const AlarmSetting six = w.doc->settings[5];
        w.pasteButton()->click();
        QVERIFY(std::memcmp(&w.doc->settings[5], &six, sizeof six) == 0);

        // Not a number: the standard message.
        w.pasteEdit()->setText("");
        w.SelectSetting(6);
        w.pasteButton()->click();
        QCOMPARE(w.prompt.shown.size(), size_t{1});
        QCOMPARE(w.prompt.shown[0].text, std::string("整数を入力してください。"));
    }

    void listKeepsItsPlaceOverAToggle() {
        MainWindow w([](CChimkoDoc& d) {
            // Gives 40 different times in rising order: i = 0 is 11:00, i = 25 is 13:25 and i = 39
            // is 14:39. With no pre-bells, row i of the schedule belongs to settings[i], and row
            // 20 is easy to reason about.
            for (int i = 0; i < 40; ++i) SetUp(d.settings[i], 11 + i / 10, i % 60, false, "x");
        });
        QTreeWidget* l = w.scheduleList();
        QVERIFY(l->topLevelItemCount() >= 40);
        // The scroll position and the current row are set to different rows, 20 and 22, so that
        // restoring one cannot pass for restoring the other.
        l->scrollToItem(l->topLevelItem(20), QAbstractItemView::PositionAtTop);
        l->setCurrentItem(l->topLevelItem(22));
        w.extendedButton()->click();
        // The item at the viewport's top left corner is the first visible row.
        QCOMPARE(l->indexOfTopLevelItem(l->itemAt(0, 0)), 20);
        QCOMPARE(l->indexOfTopLevelItem(l->currentItem()), 22);
        // Checked apart from currentItem(), because in Qt a row can be current without being
        // selected.
        QVERIFY(l->topLevelItem(22)->isSelected());
    }

    void newSettingTakesTheFirstFreeOne() {
        MainWindow w([](CChimkoDoc& d) {
            // Enabled with an empty title, so it counts as taken just as the disabled but titled
            // setting 2 does. The first setting that is neither enabled nor titled is number 3.
            SetUp(d.settings[0], 8, 0, false, "");
            d.settings[1].enabled = 0;  // disabled but titled: not free
            common::SetFieldText(d.settings[1].title, "kept");
        });
        std::vector<int> asked;
        auto newSetting = [&] {
            // The command blocks while its dialog is open, so RunModal takes two functions: one to
            // give the command and one to work the dialog when it appears. A result without a
            // value means that no dialog came up.
            return testsupport::RunModal<CAlarmSetDlg>(
                [&] {
                    w.frame->OnCommand(FrameCommand::NewSetting);
                    return true;
                },
                [&](CAlarmSetDlg& dlg) {
                    // Notes which setting the dialog was opened for. The vector also serves as a
                    // count of the dialogs.
                    asked.push_back(dlg.settingNo);
                    dlg.Ctl<QCheckBox>(AlarmSetCtl::Enabled)->setChecked(true);
                    dlg.Ctl<QLineEdit>(AlarmSetCtl::Hour)->setText(QStringLiteral("15"));
                    dlg.OkButton()->click();
                });
        };
        QVERIFY(newSetting().has_value());
        QCOMPARE(asked, std::vector<int>{3});
        QCOMPARE(w.doc->settings[2].enabled, 1);
        QCOMPARE(w.doc->settings[2].hour, 15);
        QCOMPARE(w.NextSettingNo(), 3);  // rebuilt: 15:00 is the next bell

        // With all settings enabled none is free, so the command must stop at its message and
        // never open the dialog. asked is emptied first to show that.
        for (auto& s : w.doc->settings) s.enabled = 1;
        asked.clear();
        QVERIFY(!newSetting().has_value());
        QVERIFY(asked.empty());
        QCOMPARE(w.prompt.shown.back().text, std::string("設定個数が満杯です。"));
    }

    void editSettingCancelChangesNothing() {
        MainWindow w([](CChimkoDoc& d) { SetUp(d.settings[11], 11, 0, false, "twelve"); });
        w.tab()->setCurrentIndex(1);
        std::vector<int> asked;
        auto doubleClick = [&](QTreeWidget* list, int row) {
            return testsupport::RunModal<CAlarmSetDlg>(
                [&] {
                    w.DoubleClick(list, row);
                    return true;
                },
                [&](CAlarmSetDlg& dlg) {
                    asked.push_back(dlg.settingNo);
                    // Something is changed before Cancel, otherwise the check that the setting is
                    // still disabled would prove nothing.
                    dlg.Ctl<QCheckBox>(AlarmSetCtl::Enabled)->setChecked(true);
                    dlg.CancelButton()->click();
                });
        };
        // Row 4 of the settings list is setting 5, which is blank; a double click opens it all the
        // same.
        QVERIFY(doubleClick(w.settingsList(), 4).has_value());
        QCOMPARE(asked, std::vector<int>{5});
        QCOMPARE(w.doc->settings[4].enabled, 0);
        // A schedule row whose number is no setting's opens nothing.
        QTreeWidgetItem* row = w.scheduleList()->topLevelItem(0);
        QCOMPARE(row->text(0), U("T12"));
        // The number is taken from the row's text, so rewriting the text is enough to test the
        // limits. 51 and 00 lie just outside 1 to 50, and neither may add a dialog to the one
        // already noted in asked.
        row->setText(0, U("T51"));
        QVERIFY(!doubleClick(w.scheduleList(), 0).has_value());
        row->setText(0, U("T00"));
        QVERIFY(!doubleClick(w.scheduleList(), 0).has_value());
        QCOMPARE(asked.size(), size_t{1});
    }

    void doubleClickOnAPreBellRowEditsItsSetting() {
        MainWindow w([](CChimkoDoc& d) { SetUp(d.settings[11], 11, 0, true, "pre"); });
        std::vector<int> asked;
        QTreeWidget* l = w.scheduleList();
        // With a pre-bell 5 minutes ahead, the 10:55 row comes before the 11:00 one. Its mark
        // differs, but the digits after it name the same setting, 12.
        QCOMPARE(l->topLevelItem(0)->text(0), U("*12"));
        const std::optional<bool> ran = testsupport::RunModal<CAlarmSetDlg>(
            [&] {
                w.DoubleClick(l, 0);
                return true;
            },
            [&](CAlarmSetDlg& dlg) {
                asked.push_back(dlg.settingNo);
                dlg.CancelButton()->click();
            });
        QVERIFY(ran.has_value());
        QCOMPARE(asked, std::vector<int>{12});
    }

    // --- band --------------------------------------------------------------

    void bandHitAreas() {
        MainWindow w;
        CChimkoView* v = w.view();
        // The calendar areas act on the release of the button, so no press is sent. Two releases
        // at x = 20 take the offset to -2, one at 120 brings it to -1, one at 60 resets it to 0,
        // and one at 200 hits none of the areas.
        auto release = [&](QPoint pos) { w.Mouse(QEvent::MouseButtonRelease, pos); };
        release({20, 5});
        release({20, 5});
        QCOMPARE(v->CalendarOffset(), -2);
        release({120, 5});
        QCOMPARE(v->CalendarOffset(), -1);
        release({60, 5});
        QCOMPARE(v->CalendarOffset(), 0);
        release({200, 50});
        QCOMPARE(v->CalendarOffset(), 0);

        // The stop mark stops the view's player.
        std::strcpy(v->soundPlayer()->playingKind, ".WAV");
        release({400, 100});
        QVERIFY(v->soundPlayer()->IsIdle());

        // A double click on the time digits repaints the whole band; left of
        // the calendar's right edge it minimises.
        QSignalSpy painted(v, &CChimkoView::bandPainted);
        // A window gets its paint events once it is exposed. The first paints are waited for and
        // drained before the spy is cleared, otherwise they would be counted as the repaint asked
        // for by the double click.
        QTRY_VERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
        QCoreApplication::processEvents();
        painted.clear();
        w.Mouse(QEvent::MouseButtonDblClick, {300, 50});
        QTRY_COMPARE(painted.count(), 1);
        QVERIFY(!w.frame->isMinimized());
        w.Mouse(QEvent::MouseButtonDblClick, {160, 40});
        QVERIFY(w.frame->isMinimized());
    }

    // --- clock -------------------------------------------------------------

    void clockTicksJustAfterEachHalfSecond() {
        MainWindow w;
        CChimkoView* v = w.view();
        std::vector<long> phases;
        // Notes how far into its half second each tick came, in milliseconds: a tick at .503 gives
        // 3, one at .234 gives 234. The real clock is read here, not the one the other tests set.
        QObject::connect(v, &CChimkoView::ticked, v, [&phases] {
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            phases.push_back((ts.tv_nsec / 1000000) % 500);
        });
        v->StartClockTimer();
        QElapsedTimer guard;
        guard.start();
        // Ends after four ticks or about five seconds, whichever comes first. The guard is looked
        // at each time a batch of events has been handled.
        while (phases.size() < 4 && guard.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        v->StopClockTimer();
        // Must hold before the message below is put together, since that reads phases[0] to
        // phases[3].
        QCOMPARE(phases.size(), size_t{4});
        // Ticks start at .000 and .500 of the wall clock, never before; a busy
        // machine may delay one.
        const auto aligned = std::count_if(phases.begin(), phases.end(), [](long p) { return p < 60; });
        QVERIFY2(aligned >= 3, qPrintable(QStringLiteral("phases %1 %2 %3 %4")
                                              .arg(phases[0])
                                              .arg(phases[1])
                                              .arg(phases[2])
                                              .arg(phases[3])));
    }

    // The colour is an index into kStatusBrushes, and the bell is at 12:00:00, so 7200 seconds
    // before means 10:00:00 and 30 means 11:59:30. The rows cover the three forms of the text:
    // hours, minutes and seconds, and seconds alone.
    void countdownTextsAndColours_data() {
        QTest::addColumn<int>("secondsBefore");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("colour");
        QTest::newRow("2 hours") << 7200 << U("♪2時間0分00秒 ") << 1;
        QTest::newRow("90 seconds") << 90 << U("♪残り 1分30秒 ") << 2;
        QTest::newRow("30 seconds") << 30 << U("♪残り僅か 30秒 ") << 3;
    }
    void countdownTextsAndColours() {
        QFETCH(int, secondsBefore);
        QFETCH(QString, prefix);
        QFETCH(int, colour);
        MainWindow w([](CChimkoDoc& d) { SetUp(d.settings[4], 12, 0, false, "昼"); });
        CChimkoView* v = w.view();
        w.clock.Set(common::MakeLocalTime(2026, 3, 2, 12, 0, 0) - secondsBefore);
        v->Tick();
        // The countdown is followed by the bell's mark and number as in the schedule, then its
        // title.
        QCOMPARE(w.statusLine()->text(), prefix + U("T05 昼"));
        QCOMPARE(w.statusLine()->palette().color(QPalette::Base),
                 QColor::fromRgb(CChimkoView::kStatusBrushes[colour]));
        QCOMPARE(w.frame->windowTitle(), w.statusLine()->text());
        QVERIFY(w.rings.empty());
    }

    void theRingingTickNamesTheBellNotItsLastSecond() {
        MainWindow w([](CChimkoDoc& d) { SetUp(d.settings[4], 12, 0, false, "昼"); });
        // One second before, the line still counts down. At 12:00:00 the bell rings, the slot is
        // freed again within the tick, and the line and caption still have to name the bell that
        // rang, without a countdown in front.
        w.TickAt(11, 59, 59);
        QCOMPARE(w.statusLine()->text(), U("♪残り僅か 1秒 T05 昼"));
        w.TickAt(12, 0, 0);
        QCOMPARE(w.rings.size(), size_t{1});
        QCOMPARE(w.statusLine()->text(), U("♪T05 昼"));
        QCOMPARE(w.frame->windowTitle(), U("♪T05 昼"));
    }

    void nothingScheduledShowsTheTimeInTheCaption() {
        MainWindow w;
        w.TickAt(10, 0, 1);
        // No brush: the line has the application's colours.
        QCOMPARE(w.statusLine()->palette().color(QPalette::Base),
                 QApplication::palette(w.statusLine()).color(QPalette::Base));
        // With no bell to count down to, the caption takes the clock and the date instead of the
        // status line's text. 2 March 2026 is a Monday, hence 月.
        QCOMPARE(w.frame->windowTitle(), U(" 10:00:01 - 3/2(月)"));
        QVERIFY(w.rings.empty());
    }

    void bellsOfOneMinuteRingOnePerTick() {
        MainWindow w([](CChimkoDoc& d) {
            SetUp(d.settings[2], 10, 5, false, "a");
            SetUp(d.settings[7], 10, 5, false, "b");
            SetUp(d.settings[9], 10, 5, false, "c");
            SetUp(d.settings[4], 11, 0, false, "later");
        });
        CChimkoView* v = w.view();
        // One second before the minute nothing is due yet, so the rings below come from the ticks
        // at 10:05:00.
        w.TickAt(10, 4, 59);
        QVERIFY(w.rings.empty());
        w.TickAt(10, 5, 0);
        QCOMPARE(w.rings.size(), size_t{1});
        QVERIFY(!v->Slot().has_value());  // the firing hook got the slot freed
        v->Tick();                        // 500 ms later, same second
        v->Tick();
        // The slot holds one bell at a time, so three bells of the same minute need three ticks,
        // all within the second 10:05:00. None may be lost because its time was already reached on
        // an earlier tick.
        QCOMPARE(w.rings.size(), size_t{3});
        std::vector<int> numbers;
        for (auto [n, b] : w.rings) {
            numbers.push_back(n);
            QVERIFY(b == BellKind::Main);
        }
        // The order among bells of the same time is not part of what is tested, so the numbers are
        // sorted before comparing.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (std::vector<int>{3, 8, 10}));
        // Then rebuilt: the next bell is setting 5.
        QCOMPARE(w.NextSettingNo(), 5);
        // A second later the minute is still 10:05, yet none of the three may ring again.
        w.TickAt(10, 5, 1);
        QCOMPARE(w.rings.size(), size_t{3});
    }

    void occupiedSlotWaits() {
        MainWindow w([](CChimkoDoc& d) { SetUp(d.settings[0], 10, 1, false, "x"); });
        CChimkoView* v = w.view();
        // The slot is filled by hand with a bell of setting 9, so the bell due at 10:01 finds it
        // taken. That bell must be kept and not dropped.
        v->Slot() = DueBell{9, BellKind::Main};  // a bell still being handed over
        w.TickAt(10, 1, 0);
        QVERIFY(w.rings.empty());
        v->Slot().reset();
        // The clock has not moved. As soon as the slot is free the waiting bell rings, and the one
        // entry recorded is setting 1, not the 9 that was cleared away.
        v->Tick();
        QCOMPARE(w.rings.size(), size_t{1});
        QCOMPARE(w.rings[0].first, 1);
    }

    void minimisedStartAndRepaintWhileMinimised() {
        MainWindow w([](CChimkoDoc& d) { d.options.startMinimized = 1; });
        CChimkoView* v = w.view();
        QSignalSpy painted(v, &CChimkoView::bandPainted);
        QVERIFY(!w.frame->isMinimized());
        v->Tick();  // the first tick minimises
        QVERIFY(w.frame->isMinimized());
        w.frame->showNormal();
        // Lets the window settle after the minimised start, so that the next tick in the same
        // second has nothing left to renew.
        v->Tick();
        // A tick of the same second renews no more than the time...
        QCoreApplication::processEvents();
        painted.clear();
        v->Tick();
        QCoreApplication::processEvents();
        QCOMPARE(painted.count(), 0);
        // ...but the first one after the window was minimised renews the whole band.
        w.frame->showMinimized();
        // This tick has to come while the window is still minimised; it is the one after
        // showNormal() that must repaint. Paints caused by the restoring itself are drained and
        // cleared in between.
        v->Tick();
        w.frame->showNormal();
        QCoreApplication::processEvents();
        painted.clear();
        v->Tick();
        QTRY_VERIFY(painted.count() > 0);
    }

    // Work the first picture does not need waits for the band's first paint
    // and runs once, in order; asked for later, it runs at once.
    void workAfterTheWindowIsUpWaitsForTheFirstPaint() {
        // Built by hand rather than with MainWindow, because the work has to be handed over before
        // the window is first shown. The frame is declared last and so is destroyed first, while
        // the document and the prompt it refers to still exist.
        TempDir dir;
        FakePrompt prompt;
        common::FixedClock clock{common::MakeLocalTime(2026, 3, 2, 10, 0, 0)};
        CChimkoDoc doc(dir / "Chimko", clock);
        CMainFrame frame(doc, prompt);
        CChimkoView* v = frame.View();
        std::vector<int> ran;
        v->WhenUp([&] { ran.push_back(1); });
        v->WhenUp([&] { ran.push_back(2); });
        v->OnInitialUpdate();
        // Setting up the view is not enough to start the work.
        QVERIFY(ran.empty());
        QSignalSpy painted(v, &CChimkoView::bandPainted);
        frame.show();
        QTRY_VERIFY(painted.count() > 0);
        QVERIFY(ran.empty());  // queued behind the paint
        QTRY_COMPARE(ran, (std::vector<int>{1, 2}));
        v->WhenUp([&] { ran.push_back(3); });
        // No events are processed between the call and this check, so the third piece must have
        // run inside WhenUp() itself.
        QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
        // A further paint must not run the queued work a second time.
        v->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
    }

    void workAfterTheWindowIsUpRunsWithoutAPaintAfterTheWait() {
        TempDir dir;
        FakePrompt prompt;
        common::FixedClock clock{common::MakeLocalTime(2026, 3, 2, 10, 0, 0)};
        CChimkoDoc doc(dir / "Chimko", clock);
        QElapsedTimer t;
        // Started before the frame is built, so the measured time covers the whole wait wherever
        // in the construction that wait begins.
        t.start();
        CMainFrame frame(doc, prompt);  // never shown
        bool ran = false;
        // Without a show there is no paint to trigger the work, so it is the time limit that has
        // to release it.
        frame.View()->WhenUp([&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        // A coarse timer may come up to a twentieth early.
        QVERIFY(t.elapsed() >= CChimkoView::kUpWaitMs * 19 / 20);
    }

    // --- alarm file commands ------------------------------------------------

    void reloadRestartsTheClockAndFreesTheSlot() {
        MainWindow w;
        CChimkoView* v = w.view();
        // The clock has to be running first, or the check after the reload would not show that it
        // is started again.
        v->StartClockTimer();
        // Another copy of the program wrote setting 6 enabled.
        CChimkoDoc other(w.dir / "Chimko", w.clock);
        SetUp(other.settings[5], 13, 0, false, "other");
        // This document was made with the same base path, so its alarm file is the one the
        // window's document will reload.
        QVERIFY(other.SaveAlarmFile(other.AlarmFilePath()));
        // A bell in the slot belongs to the settings as they were before the reload, so the reload
        // has to clear it.
        v->Slot() = DueBell{4, BellKind::Pre};
        w.frame->OnCommand(FrameCommand::AlarmFileReload);
        QVERIFY(v->ClockTimerActive());
        QVERIFY(!v->Slot().has_value());
        QCOMPARE(w.Row(w.settingsList(), 5).at(4), U("other"));
        QCOMPARE(w.scheduleList()->topLevelItem(0)->text(0), U("T06"));
    }

    void noToTheRebuildQuestionEndsTheProgramWithoutWriting() {
        // Reload and import of a file of an unknown size, answered "No".
        for (const bool import : {false, true}) {
            MainWindow w;
            const std::string alarm = w.doc->AlarmFilePath();
            // 1000 bytes is not the size of an alarm file, which is 174604 bytes in the export
            // test below, and that brings up the rebuild question.
            const std::string damaged(1000, 'x');
            // Reload reads the program's own file, so that one is damaged. Import reads a chosen
            // file, so the damage goes into a separate one and the program's own does not exist.
            w.dir.Write(import ? "other.alm" : "Chimko.alm", damaged);
            if (import) w.prompt.files = {w.dir / "other.alm"};
            w.prompt.answers = {platform::PromptAnswer::No};
            w.frame->OnCommand(import ? FrameCommand::AlarmFileImport : FrameCommand::AlarmFileReload);
            QTRY_VERIFY_WITH_TIMEOUT(!w.frame->isVisible(), 5000);
            // The steps at exit belong to the frame's destruction, so the frame must be gone
            // before the folder is examined. The document belongs to the fixture and can still be
            // asked.
            w.frame.reset();  // the exit steps
            QVERIFY(w.doc->QuitRequested());
            // After the reload the damaged bytes must be there unchanged, not replaced by blank
            // settings. After the import there must be no content at all, as the file was never
            // written.
            QCOMPARE(w.dir.Read("Chimko.alm"), import ? std::string() : damaged);
            QVERIFY(!common::FileExists(w.dir / "Chimko.cfg"));
        }
    }

    void importStopsTheClockWhileChoosing() {
        MainWindow w;
        CChimkoView* v = w.view();
        v->StartClockTimer();
        // Cancelled: the clock runs again and nothing changed.
        w.frame->OnCommand(FrameCommand::AlarmFileImport);
        // No file was queued, so the choice counts as cancelled. The single entry false says that
        // the clock was stopped while the question was open, and the next check that it was
        // started again.
        QCOMPARE(w.prompt.clockWhileChoosing, std::vector<bool>{false});
        QVERIFY(v->ClockTimerActive());
        QCOMPARE(w.prompt.fileRequests.at(0).filter,
                 std::string("アラーム設定ファイル(*.alm)|*.alm|全て(*.*)|*.*|"));
        QVERIFY(w.prompt.fileRequests.at(0).mustExist);
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 0);

        // Export setting 8, clear it, import it back.
        SetUp(w.doc->settings[7], 14, 0, false, "exported");
        const std::string file = w.dir / "copy.alm";
        w.prompt.files = {file};
        const bool wasRunning = v->ClockTimerActive();
        w.frame->OnCommand(FrameCommand::AlarmFileExport);
        QCOMPARE(v->ClockTimerActive(), wasRunning);  // export leaves the clock alone
        // The file has a fixed size, whatever number of settings is in use.
        QCOMPARE(common::FileSize(file), int64_t{174604});
        QVERIFY(w.prompt.fileRequests.back().save && w.prompt.fileRequests.back().overwritePrompt);

        // Disabled in memory after the export, so that an enabled setting 8 further down can come
        // from nowhere but the imported file.
        w.doc->settings[7].enabled = 0;
        w.prompt.files = {file};
        w.frame->OnCommand(FrameCommand::AlarmFileImport);
        QCOMPARE(w.prompt.clockWhileChoosing.back(), false);
        QVERIFY(v->ClockTimerActive());
        QCOMPARE(w.doc->settings[7].enabled, 1);
        QCOMPARE(w.scheduleList()->topLevelItem(0)->text(4), U("exported"));
        // The usual alarm file path stays.
        QCOMPARE(w.doc->AlarmFilePath(), w.dir / "Chimko.alm");
    }

    void forceWriteWritesTheAlarmFile() {
        MainWindow w([](CChimkoDoc& d) { d.options.saveAlarmFile = 0; });
        // A file that is not there has size 0 here: with saving switched off, nothing has been
        // written so far. The command must write it in spite of the option.
        QCOMPARE(common::FileSize(w.dir / "Chimko.alm"), int64_t{0});
        w.frame->OnCommand(FrameCommand::AlarmFileForceWrite);
        QCOMPARE(common::FileSize(w.dir / "Chimko.alm"), int64_t{174604});
    }

    void optionsReloadOnlyWhenThePathReallyChanged() {
        MainWindow w;
        CChimkoView* v = w.view();
        CChimkoDoc other(w.dir / "Chimko", w.clock);
        SetUp(other.settings[9], 15, 0, false, "elsewhere");
        // Holds one enabled setting, so one row in the schedule tells that this file was loaded,
        // and none that it was not.
        QVERIFY(other.SaveAlarmFile(w.dir / "Other.alm"));

        using O = OptionCtl;
        std::string newPath = w.dir / "CHIMKO.ALM";  // only the letter case differs
        // Captures newPath by reference, so each call types in the value it has at that time. ok
        // chooses between the OK and Cancel buttons.
        auto options = [&](const char* dayStartHour, bool ok) {
            return testsupport::RunModal<COptionDlg>(
                [&] {
                    w.frame->OnCommand(FrameCommand::Options);
                    return true;
                },
                [&](COptionDlg& dlg) {
                    dlg.Ctl<QLineEdit>(O::AlarmFilePath)->setText(QString::fromStdString(newPath));
                    dlg.Ctl<QLineEdit>(O::DayStartHour)->setText(QString::fromUtf8(dayStartHour));
                    (ok ? dlg.OkButton() : dlg.CancelButton())->click();
                });
        };
        QVERIFY(options("4", true).has_value());
        // The other fields of the dialog are stored even when the path does not count as changed.
        QCOMPARE(w.doc->options.dayStartHour, 4);
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 0);

        newPath = w.dir / "Other.alm";
        QVERIFY(options("4", true).has_value());
        QCOMPARE(w.doc->AlarmFilePath(), newPath);
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 1);
        QVERIFY(v->ClockTimerActive());

        // Cancel stores nothing.
        newPath = w.dir / "Chimko.alm";
        // Both fields are given new values before Cancel, and both must keep the ones stored by
        // the previous OK: 4 and Other.alm.
        QVERIFY(options("9", false).has_value());
        QCOMPARE(w.doc->options.dayStartHour, 4);
        QCOMPARE(w.doc->AlarmFilePath(), w.dir / "Other.alm");
    }

    void toolSettingsStoreBothFields() {
        MainWindow w;
        bool startedEmpty = false;
        const std::optional<bool> ran = testsupport::RunModal<CToolSetDlg>(
            [&] {
                w.frame->OnCommand(FrameCommand::ToolSettings);
                return true;
            },
            [&](CToolSetDlg& dlg) {
                // Noted inside the dialog before the fields are filled in, and checked after it
                // has closed, so that OK is still pressed and the command can return.
                startedEmpty = dlg.PathEdit()->text().isEmpty() && dlg.ParamsEdit()->text().isEmpty();
                dlg.PathEdit()->setText(QStringLiteral("/usr/bin/shutdown-tool"));
                dlg.ParamsEdit()->setText(QStringLiteral("-s"));
                dlg.OkButton()->click();
            });
        QVERIFY(ran.has_value());
        QVERIFY(startedEmpty);
        QCOMPARE(std::string(common::FieldText(w.doc->options.shutdownToolPath)),
                 std::string("/usr/bin/shutdown-tool"));
        QCOMPARE(std::string(common::FieldText(w.doc->options.shutdownToolParams)), std::string("-s"));
    }
};

// Supplies main() with a QApplication, which the widgets need before the first of them is made.
// The class with Q_OBJECT is defined in this source and not in a header, so its generated moc code
// is included right after.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
