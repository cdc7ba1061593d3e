// The options dialog as a user meets it: options go through OK without edits
// byte for byte, edits reach only the dialog's fields, Cancel and Esc change
// nothing, showing raises short display times and fills an empty kitchen
// list, the checks of OK keep the dialog open with their messages, the mail
// sender's browse and presence checks, the previews, the browse of the alarm
// file, the view's command with its reload on a new alarm file path, and
// every text fits its control.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/option_dlg.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/main_window_fixture.h"
#include "support/modal_dialog.h"
#include "support/recording_sound.h"
#include "support/temp_dir.h"

using namespace chimko;
using C = OptionCtl;

namespace {

// QString's UTF-8 bytes are the intermediate step. Test texts that are compared byte for byte
// should use characters Shift-JIS has, since the conversion reports no failure here.
std::string SjisOf(const QString& s) { return common::Utf8ToSjisLossy(s.toStdString()); }

// Taking the array by reference keeps its size N in the type, so SetFieldText sees the real field
// and not a bare pointer. Lengths count in Shift-JIS bytes: a full-width character such as 音 takes
// two, a half-width one such as ｶ takes one.
template <size_t N>
void SetText(char (&field)[N], const QString& utf8) {
    common::SetFieldText(field, SjisOf(utf8));
}

// A program folder with the mail sender in a folder of its own.
struct Env {
    // Members are built from top to bottom and destroyed in reverse. The player is given the
    // backend, so the backend has to stay declared above it. The folder comes first and so
    // outlives them all.
    TempDir dir;
    FakePrompt prompt;
    RecordingSoundBackend backend;
    CSoundPlayer player{backend};
    // UTF-8 path with its closing slash, the same form the browse button puts into the folder
    // edit.
    std::string senderFolder;

    // OK looks for the mail sender's program in the chosen folder while its box is checked.
    // Without this file, options with useMailSender set to 1 would bring up the missing program
    // message instead of closing.
    Env() {
        std::filesystem::create_directory(dir / "wt");
        dir.Write("wt/Wingtap", "#!/bin/sh\n");
        senderFolder = dir / "wt/";
    }

    // Opens the dialog modally through Edit and runs act against it while it is open, so act has
    // to finish by closing it. The result is true for OK and false for Cancel or Esc. An empty
    // result equals neither, so comparing with an optional that holds a value also catches a run
    // that gave none.
    std::optional<bool> Run(AlarmOptions& options, const std::function<void(COptionDlg&)>& act) {
        return testsupport::RunModal<COptionDlg>(
            [&] { return COptionDlg::Edit(nullptr, options, prompt, dir.path(), dir.path(), player); }, act);
    }
};

// Options with a distinct value in every field, stale bytes after the
// terminators, and a pattern under everything the dialog does not edit.
AlarmOptions Distinctive(const std::string& senderFolder) {
    AlarmOptions o;
    // The fill has to come before the assignments. Bytes that no assignment below reaches keep
    // 0x5A, so a later memcmp notices a stray write there, which zeroed memory could hide.
    std::memset(&o, 0x5A, sizeof o);
    o.nec98Workaround = 1;
    o.windowLeft = -40;
    o.windowTop = 900;
    o.dayStartHour = 7;
    o.extendedViewAtStart = 1;
    o.startMinimized = 0;
    o.titleAlwaysClock = 1;
    o.kitchenSettingNo = 47;
    // With this on, OK checks the folder, which is why the caller passes in one that really holds
    // the program.
    o.useMailSender = 1;
    // The display times accept 10 to 21600. This one sits on the upper limit and the next is one
    // above the lower limit, so neither may be raised or refused.
    o.mainMessageSeconds = 21600;
    o.preMessageSeconds = 11;
    o.kitchenMessageSeconds = 1234;
    // In Shift-JIS the second byte of both ソ and 表 is 0x5C, the backslash. Code that searches the
    // path byte by byte for separators or escapes would break these names.
    SetText(o.defaultMainSound, QStringLiteral("/音/本鈴ソ表.wav"));
    SetText(o.defaultPreSound, QStringLiteral("Salarm.wav"));
    // Half-width katakana are single bytes above 0x7F in Shift-JIS, so this name covers the
    // one-byte case next to the two-byte names above.
    SetText(o.kitchenSound, QStringLiteral("ｷｯﾁﾝ.mid"));
    SetText(o.kitchenTimes, QStringLiteral("0.30 / 2.15 / 90.00"));
    common::SetFieldText(o.mailSenderFolder, senderFolder);
    o.saveAlarmFile = 0;
    SetText(o.alarmFilePath, QStringLiteral("/home/ユーザー/Chimko.alm"));
    SetText(o.shutdownToolPath, QStringLiteral("/sbin/poweroff"));
    o.notifyPort = 9999;
    return o;
}

// The other corner: every check box off (one with a value a box cannot show),
// the largest numbers, and texts that fill their fields to the last byte.
AlarmOptions FullFields(const std::string& senderFolder) {
    // Starting from the other set keeps its fill pattern and the values of the fields not named
    // below, such as the window position and the port.
    AlarmOptions o = Distinctive(senderFolder);
    o.nec98Workaround = 0;
    // The largest hour allowed; 11 is refused. The setting number 50 below is likewise the last
    // one accepted.
    o.dayStartHour = 10;
    o.extendedViewAtStart = 0;
    o.startMinimized = 1;
    o.titleAlwaysClock = 0;
    o.kitchenSettingNo = 50;
    o.useMailSender = 2;  // shown unchecked, kept while the box stays so
    o.mainMessageSeconds = 10;
    o.preMessageSeconds = 21600;
    o.kitchenMessageSeconds = 10;
    SetText(o.defaultMainSound, QStringLiteral("/") + QStringLiteral("ソ").repeated(127));  // 255 bytes
    SetText(o.defaultPreSound, QStringLiteral("a").repeated(255));
    // 255 half-width characters make 255 bytes, while the 127 full-width ones in the main sound
    // make 254 and need the one-byte slash to reach the same length.
    SetText(o.kitchenSound, QStringLiteral("ｶ").repeated(255));
    // The list of times has a lower limit than the paths: 127 bytes pass and 128 are refused.
    SetText(o.kitchenTimes, QStringLiteral("1").repeated(127));
    // 127 times two bytes plus the slash gives 255. The folder holds no mail sender, and OK still
    // has to pass because the box is shown unchecked and the presence check applies to a checked
    // box.
    SetText(o.mailSenderFolder, QStringLiteral("表").repeated(127) + QStringLiteral("/"));
    o.saveAlarmFile = 1;
    SetText(o.alarmFilePath, QStringLiteral("/") + QStringLiteral("能").repeated(127));
    return o;
}

// Gives the latest message, or an empty string when none was shown, so it can also serve as the
// failure text of a check that expects silence.
QString MessageOf(const FakePrompt& prompt) {
    return prompt.shown.empty() ? QString() : QString::fromStdString(prompt.shown.back().text);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name. The tests build their own folder, prompt and options, so none
// depends on what another left behind.
class OptionDlgTest : public QObject {
    Q_OBJECT

private slots:
    void okWithoutEditsKeepsTheOptions_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("distinctive") << 0;
        QTest::newRow("full fields") << 1;
    }
    void okWithoutEditsKeepsTheOptions() {
        QFETCH(int, kind);
        Env env;
        AlarmOptions options = kind == 0 ? Distinctive(env.senderFolder) : FullFields(env.senderFolder);
        const AlarmOptions before = options;
        // A failed check inside the lambda returns from the lambda alone. The click on OK is then
        // skipped, and the checks after the run should be read with that in mind.
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("オプション"));
            QCOMPARE(dlg.Ctl<QLineEdit>(C::DayStartHour)->text(), QString::number(before.dayStartHour));
            // Only the value 1 shows as checked. The second row stores 2, so its box has to appear
            // unchecked.
            QCOMPARE(dlg.Ctl<QCheckBox>(C::UseMailSender)->isChecked(), before.useMailSender == 1);
            // The field holds Shift-JIS and the edit holds Unicode, so the stored bytes are
            // converted back before they are compared.
            QCOMPARE(
                dlg.Ctl<QLineEdit>(C::AlarmFilePath)->text(),
                QString::fromStdString(common::SjisToUtf8Lossy(common::FieldText(before.alarmFilePath))));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY2(env.prompt.shown.empty(), qPrintable(MessageOf(env.prompt)));
        // Comparing the whole structure is stricter than comparing texts. Writing the same text
        // back with its tail cleared would fail here, and so would turning the 2 of an untouched
        // check box into 0.
        QVERIFY(std::memcmp(&options, &before, sizeof options) == 0);
    }

    void editsReachTheirFieldsOnly() {
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        const AlarmOptions before = options;
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            // Blanks around a number are accepted, and 0 is the smallest hour allowed, so this
            // must be stored as 0 and not refused as empty or malformed.
            dlg.Ctl<QLineEdit>(C::DayStartHour)->setText(QStringLiteral(" 0 "));
            dlg.Ctl<QLineEdit>(C::PreSound)->setText(QStringLiteral("/鈴/予鈴.wav"));
            dlg.Ctl<QLineEdit>(C::KitchenMessageSeconds)->setText(QStringLiteral("21600"));
            // An empty list is filled with default times when the dialog is shown, not on OK.
            // Clearing it while the dialog is open is therefore stored as empty.
            dlg.Ctl<QLineEdit>(C::KitchenTimes)->setText(QString());
            // The clicks toggle what Distinctive set: the title clock goes from 1 to 0 and the
            // minimized start from 0 to 1, which covers both directions.
            dlg.Ctl<QCheckBox>(C::TitleAlwaysClock)->click();
            dlg.Ctl<QCheckBox>(C::StartMinimized)->click();
            dlg.Ctl<QLineEdit>(C::KitchenSettingNo)->setText(QStringLiteral("1"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY(env.prompt.shown.empty());
        QCOMPARE(options.dayStartHour, 0);
        QCOMPARE(std::string(common::FieldText(options.defaultPreSound)),
                 SjisOf(QStringLiteral("/鈴/予鈴.wav")));
        QCOMPARE(options.kitchenMessageSeconds, 21600);
        QCOMPARE(std::string(common::FieldText(options.kitchenTimes)), std::string());
        QCOMPARE(options.titleAlwaysClock, 0);
        QCOMPARE(options.startMinimized, 1);
        QCOMPARE(options.kitchenSettingNo, 1);
        // The rest as it was: the other dialog fields and what the dialog does not edit.
        QVERIFY(std::memcmp(options.defaultMainSound, before.defaultMainSound, 256) == 0);
        // All 256 bytes are compared, including those after the terminator, so an untouched text
        // must not even be rewritten in place.
        QVERIFY(std::memcmp(options.mailSenderFolder, before.mailSenderFolder, 256) == 0);
        QCOMPARE(options.windowLeft, before.windowLeft);
        // Compares everything from the shutdown tool path to the end of the structure in one go.
        // This relies on no field the test edits lying behind that path; a new editable field
        // placed there would need its own check.
        constexpr size_t kTail = offsetof(AlarmOptions, shutdownToolPath);
        QVERIFY(std::memcmp(reinterpret_cast<const char*>(&options) + kTail,
                            reinterpret_cast<const char*>(&before) + kTail, sizeof options - kTail) == 0);
    }

    void cancelAndEscapeChangeNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("escape") << true;
    }
    void cancelAndEscapeChangeNothing() {
        QFETCH(bool, escape);
        Env env;
        env.dir.Write("bell.wav", "RIFF");
        AlarmOptions options = Distinctive(env.senderFolder);
        options.mainMessageSeconds = 5;  // shown as 10, stored only by OK
        // The dialog shows default times for an empty list, just as it shows 10 for the 5 above.
        // Neither shown value may reach the options when the dialog is left without OK.
        common::SetFieldText(options.kitchenTimes, "");
        const AlarmOptions before = options;
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            dlg.Ctl<QLineEdit>(C::DayStartHour)->setText(QStringLiteral("3"));
            dlg.Ctl<QLineEdit>(C::MainSound)->setText(QStringLiteral("bell.wav"));
            // The preview plays the name just typed, although it is never stored. The relative
            // name is looked up in the program folder.
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::MainSoundPlay), Qt::LeftButton);
            dlg.Ctl<QCheckBox>(C::SaveAlarmFile)->click();
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(false));
        // Exactly one call is expected, so leaving the dialog by Cancel or Esc sends no stop to a
        // preview that is still playing.
        QCOMPARE(env.backend.calls, std::vector<std::string>{"wave " + (env.dir / "bell.wav")});
        QVERIFY(std::memcmp(&options, &before, sizeof options) == 0);
    }

    void showingRaisesShortTimesAndFillsAnEmptyKitchenList() {
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        // The three times below 10 cover a middle value, zero and 9, the last one below the limit.
        // All are shown as 10, and OK stores that although nobody typed anything.
        options.mainMessageSeconds = 5;
        options.preMessageSeconds = 0;
        options.kitchenMessageSeconds = 9;
        common::SetFieldText(options.kitchenTimes, "");
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            QCOMPARE(dlg.Ctl<QLineEdit>(C::MainMessageSeconds)->text(), QStringLiteral("10"));
            QCOMPARE(dlg.Ctl<QLineEdit>(C::PreMessageSeconds)->text(), QStringLiteral("10"));
            QCOMPARE(dlg.Ctl<QLineEdit>(C::KitchenMessageSeconds)->text(), QStringLiteral("10"));
            // The closing blank is part of the default text and is stored with it, so both
            // comparisons include it.
            QCOMPARE(dlg.Ctl<QLineEdit>(C::KitchenTimes)->text(),
                     QStringLiteral("1.00 / 3.00 / 5.00 / 10.00 / 15.00 "));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(options.mainMessageSeconds, 10);
        QCOMPARE(options.preMessageSeconds, 10);
        QCOMPARE(options.kitchenMessageSeconds, 10);
        QCOMPARE(std::string(common::FieldText(options.kitchenTimes)),
                 std::string("1.00 / 3.00 / 5.00 / 10.00 / 15.00 "));
    }

    void checksOnOkKeepTheDialogOpen_data() {
        // The control travels as an int and is cast back to its identifier in the test. The
        // message column is matched as a part of the shown text, so a row may give just the part
        // that matters.
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString integer = QStringLiteral("整数を入力してください。");
        const QString seconds = QStringLiteral("10 から 21600 までの整数を入力してください。");
        const QString path255 = QStringLiteral("255 文字以内で入力してください。");
        auto row = [](const char* name, C id, const QString& text, const QString& message) {
            QTest::newRow(name) << static_cast<int>(id) << text << message;
        };
        row("day start 11", C::DayStartHour, QStringLiteral("11"),
            QStringLiteral("0 から 10 までの整数を入力してください。"));
        row("day start -1", C::DayStartHour, QStringLiteral("-1"),
            QStringLiteral("0 から 10 までの整数を入力してください。"));
        // Text that is not a number, or no text at all, gets the general message about integers.
        // The message with the range is for numbers outside it.
        row("day start letters", C::DayStartHour, QStringLiteral("5時"), integer);
        row("day start empty", C::DayStartHour, QString(), integer);
        row("main seconds 9", C::MainMessageSeconds, QStringLiteral("9"), seconds);
        row("pre seconds 21601", C::PreMessageSeconds, QStringLiteral("21601"), seconds);
        row("kitchen seconds 0", C::KitchenMessageSeconds, QStringLiteral("0"), seconds);
        row("kitchen setting 0", C::KitchenSettingNo, QStringLiteral("0"),
            QStringLiteral("1 から 50 までの整数を入力してください。"));
        row("kitchen setting 51", C::KitchenSettingNo, QStringLiteral("51"),
            QStringLiteral("1 から 50 までの整数を入力してください。"));
        // One byte for the slash, 254 for the 127 characters and one for the x make 256, one too
        // many. The string has only 129 characters, so a check that counted characters would let
        // it through.
        row("main sound 256 bytes", C::MainSound,
            QStringLiteral("/") + QStringLiteral("音").repeated(127) + "x", path255);
        row("pre sound 256 bytes", C::PreSound, QStringLiteral("ｐ").repeated(128), path255);
        row("kitchen sound 256 bytes", C::KitchenSound, QStringLiteral("音").repeated(128), path255);
        // A full-width digit takes two bytes, so 64 of them make 128, one over the limit.
        row("kitchen times 128 bytes", C::KitchenTimes, QStringLiteral("１").repeated(64),
            QStringLiteral("127 文字以内で入力してください。"));
        // The mail sender's box is checked in these options and this folder does not exist, yet
        // just one message is expected. The length is refused without the missing program message
        // following it.
        row("folder 256 bytes", C::MailSenderFolder, QStringLiteral("フ").repeated(128), path255);
        row("alarm file 256 bytes", C::AlarmFilePath,
            QStringLiteral("/") + QStringLiteral("あ").repeated(127) + QStringLiteral("a"), path255);
        // The bell has no Shift-JIS code, so the path could not be stored unchanged. The message
        // has to contain the character itself, so that the user can find it.
        row("alarm file not Shift-JIS", C::AlarmFilePath, QStringLiteral("/tmp/\U0001F514.alm"),
            QStringLiteral("🔔"));
    }
    void checksOnOkKeepTheDialogOpen() {
        QFETCH(int, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        const AlarmOptions before = options;
        // The dialog is shown without a modal loop here, so the test can look at its members and
        // its result after the refused OK and close it by itself.
        COptionDlg dlg(env.prompt, env.dir.path(), env.dir.path(), &env.player);
        dlg.LoadFrom(options);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Taken after showing, because showing may itself change values such as times that are too
        // short. What is compared later is then the effect of the refused OK alone.
        const OptionMembers shown = dlg.members;
        auto* edit = dlg.Ctl<QLineEdit>(static_cast<C>(control));
        QVERIFY(edit);
        edit->setText(text);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);

        QVERIFY(dlg.isVisible());
        // A QDialog's result stays Rejected until it is accepted, so together with the visibility
        // check this shows that OK did not go through.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QVERIFY2(MessageOf(env.prompt).contains(message), qPrintable(MessageOf(env.prompt)));
        // The focus goes to the control at fault, where the user can correct it at once. The cast
        // gives QCOMPARE two operands of one type.
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(edit));
        // Nothing was taken over.
        QVERIFY(dlg.members == shown);
        // The refused text is still in the edit at this point. That the options stay equal shows
        // SaveTo writes from the members and does not read the controls.
        dlg.SaveTo(options);
        QVERIFY(std::memcmp(&options, &before, sizeof options) == 0);
        dlg.reject();
    }

    void missingMailSenderClearsTheCheckAndKeepsTheDialogOpen() {
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            // This folder is never created, so the check for the program fails while the box is
            // still on.
            dlg.Ctl<QLineEdit>(C::MailSenderFolder)->setText(QString::fromStdString(env.dir / "empty/"));
            dlg.Ctl<QLineEdit>(C::KitchenSettingNo)->setText(QStringLiteral("12"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            QVERIFY(dlg.isVisible());
            QCOMPARE(env.prompt.shown.size(), size_t(1));
            QCOMPARE(
                env.prompt.shown[0].text,
                std::string("指定されたウィングタップインストールフォルダに Wingtap.exe が存在しません。\n"
                            "「ウィングタップ使用する」のチェックをはずしました。"));
            QVERIFY(!dlg.Ctl<QCheckBox>(C::UseMailSender)->isChecked());
            // What was typed is still there; a second OK closes.
            QCOMPARE(dlg.Ctl<QLineEdit>(C::KitchenSettingNo)->text(), QStringLiteral("12"));
            // The first OK cleared the box, so the presence check no longer applies and this one
            // closes the dialog without another message.
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QCOMPARE(options.useMailSender, 0);
        QCOMPARE(options.kitchenSettingNo, 12);
        // The folder is stored even though no mail sender was found in it; only its use is
        // switched off.
        QCOMPARE(std::string(common::FieldText(options.mailSenderFolder)), env.dir / "empty/");
    }

    void mailSenderBrowseTakesOnlyTheMailSender_data() {
        QTest::addColumn<QString>("chosen");
        // The answer is judged by its file name, so the paths need not exist. Letter case is
        // ignored, as WINGTAP shows, but an added .exe makes it another name. The accepted folder
        // keeps its closing slash.
        QTest::addColumn<QString>("folder");  // empty: refused
        QTest::newRow("Wingtap") << QStringLiteral("/opt/メール/Wingtap") << QStringLiteral("/opt/メール/");
        QTest::newRow("upper case") << QStringLiteral("/opt/wt/WINGTAP") << QStringLiteral("/opt/wt/");
        QTest::newRow("other program") << QStringLiteral("/opt/wt/Chimko") << QString();
        QTest::newRow("Windows name") << QStringLiteral("/opt/wt/Wingtap.exe") << QString();
    }
    void mailSenderBrowseTakesOnlyTheMailSender() {
        QFETCH(QString, chosen);
        QFETCH(QString, folder);
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        COptionDlg dlg(env.prompt, env.dir.path(), env.dir.path(), &env.player);
        dlg.LoadFrom(options);
        dlg.show();
        // The fake prompt hands this out as the user's choice, so it has to be set before the
        // click.
        env.prompt.files = {chosen.toStdString()};
        QTest::mouseClick(dlg.Ctl<QPushButton>(C::MailSenderBrowse), Qt::LeftButton);
        QCOMPARE(env.prompt.fileRequests.size(), size_t(1));
        QCOMPARE(env.prompt.fileRequests[0].initialFolder, env.senderFolder);
        QVERIFY(env.prompt.fileRequests[0].mustExist);
        const QString shown = dlg.Ctl<QLineEdit>(C::MailSenderFolder)->text();
        if (folder.isEmpty()) {
            QCOMPARE(MessageOf(env.prompt),
                     QStringLiteral("Wingtap.exe が指定されませんでしたのでこの操作を無効にします。"));
            // A refused choice leaves the earlier folder in the edit.
            QCOMPARE(shown, QString::fromStdString(env.senderFolder));
        } else {
            QVERIFY(env.prompt.shown.empty());
            QCOMPARE(shown, folder);
        }
        dlg.reject();
    }

    void alarmFileBrowseOffersANewFile() {
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        // The request is built from this path: its folder becomes the starting folder and
        // Chimko.alm the suggested name.
        common::SetFieldText(options.alarmFilePath, env.dir / "Chimko.alm");
        const std::string chosen = env.dir / "別の.alm";
        env.prompt.files = {chosen};
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            QTest::mouseClick(dlg.Ctl<QPushButton>(C::AlarmFileBrowse), Qt::LeftButton);
            QCOMPARE(dlg.Ctl<QLineEdit>(C::AlarmFilePath)->text(), QString::fromStdString(chosen));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(env.prompt.fileRequests.size(), size_t(1));
        const platform::FileDialogRequest& req = env.prompt.fileRequests[0];
        QCOMPARE(req.defaultExtension, std::string("alm"));
        QCOMPARE(req.defaultName, std::string("Chimko.alm"));
        QCOMPARE(req.initialFolder, env.dir.path());
        // Unlike the mail sender, the alarm file may be one that is still to be created, so the
        // request must not insist on an existing file.
        QVERIFY(!req.mustExist);
        QCOMPARE(std::string(common::FieldText(options.alarmFilePath)),
                 SjisOf(QString::fromStdString(chosen)));
    }

    void previewsPlayWhatTheEditsNameAndStop() {
        Env env;
        env.dir.Write("main.wav", "RIFF");
        env.dir.Write("ｷｯﾁﾝ.wav", "RIFF");
        AlarmOptions options = Distinctive(env.senderFolder);
        SetText(options.kitchenSound, QStringLiteral("ｷｯﾁﾝ.wav"));
        COptionDlg dlg(env.prompt, env.dir.path(), env.dir.path(), &env.player);
        dlg.LoadFrom(options);
        dlg.show();
        // The pre-bell's default does not exist: nothing happens, no message.
        QTest::mouseClick(dlg.Ctl<QPushButton>(C::PreSoundPlay), Qt::LeftButton);
        // Distinctive names Salarm.wav for the pre-bell and this test writes no such file.
        QVERIFY(env.backend.calls.empty());
        // The kitchen sound as stored, then the main sound as typed.
        QTest::mouseClick(dlg.Ctl<QPushButton>(C::KitchenSoundPlay), Qt::LeftButton);
        dlg.Ctl<QLineEdit>(C::MainSound)->setText(QStringLiteral("main.wav"));
        QTest::mouseClick(dlg.Ctl<QPushButton>(C::MainSoundPlay), Qt::LeftButton);
        QTest::mouseClick(dlg.Ctl<QPushButton>(C::PreSoundStop), Qt::LeftButton);
        // Starting the main sound first stops the kitchen sound, which gives the stop in the
        // middle. The last stop comes from the pre-bell's button although the main sound was
        // playing: the previews share one player, so any row's button can end what is heard.
        QCOMPARE(env.backend.calls,
                 (std::vector<std::string>{"wave " + (env.dir / "ｷｯﾁﾝ.wav"), "stop wave",
                                           "wave " + (env.dir / "main.wav"), "stop wave"}));
        QVERIFY(env.player.IsIdle());
        QVERIFY(env.prompt.shown.empty());
        dlg.reject();
    }

    void aDroppedFileNamesTheSound_data() {
        QTest::addColumn<int>("control");
        QTest::newRow("main") << static_cast<int>(C::MainSound);
        QTest::newRow("pre") << static_cast<int>(C::PreSound);
        QTest::newRow("kitchen") << static_cast<int>(C::KitchenSound);
    }
    void aDroppedFileNamesTheSound() {
        QFETCH(int, control);
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        const AlarmOptions before = options;
        const std::optional<bool> ok = env.Run(options, [&](COptionDlg& dlg) {
            QLineEdit* edit = dlg.Ctl<QLineEdit>(static_cast<C>(control));
            QMimeData data;
            // Two files are dropped at once to show that the first one names the sound and the
            // second is ignored.
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/音/first.wav")),
                          QUrl::fromLocalFile(QStringLiteral("/音/second.wav"))});
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Straight to the edit's handler (offscreen has no drag to route).
            static_cast<QObject*>(edit)->event(&drop);
            QCOMPARE(edit->text(), QStringLiteral("/音/first.wav"));
            dlg.OkButton()->click();
        });
        QCOMPARE(ok, std::optional<bool>(true));
        const std::string dropped = SjisOf(QStringLiteral("/音/first.wav"));
        // All three sounds are checked in each row: the target must hold the dropped name and the
        // other two what they held before, so a drop wired to the wrong edit is caught.
        QCOMPARE(std::string(common::FieldText(options.defaultMainSound)),
                 control == static_cast<int>(C::MainSound)
                     ? dropped
                     : std::string(common::FieldText(before.defaultMainSound)));
        QCOMPARE(std::string(common::FieldText(options.defaultPreSound)),
                 control == static_cast<int>(C::PreSound)
                     ? dropped
                     : std::string(common::FieldText(before.defaultPreSound)));
        QCOMPARE(std::string(common::FieldText(options.kitchenSound)),
                 control == static_cast<int>(C::KitchenSound)
                     ? dropped
                     : std::string(common::FieldText(before.kitchenSound)));
    }

    // The view's command: OK stores the options; a new alarm file path
    // reloads the settings from it, a path that differs only in letter case
    // does not.
    void viewCommandReloadsOnlyForANewAlarmFile() {
        testsupport::MainWindowFixture<> w;
        common::SetFieldText(w.doc->options.alarmFilePath, w.dir / "Chimko.alm");
        // Another alarm file whose first setting has a title.
        common::SetFieldText(w.doc->settings[0].title, "other file");
        // The title is changed in memory right after this save, so from here on the first
        // setting's title tells whether the file was read again.
        QVERIFY(w.doc->SaveAlarmFile(w.dir / "other.alm"));
        common::SetFieldText(w.doc->settings[0].title, "in memory");

        // OnCommand returns once the dialog it opened has closed. The opening function then
        // returns a fixed true, so the result says that the dialog ran, not how it was left; the
        // checks on the document show that OK took effect.
        auto setPath = [&](const std::string& path) {
            return testsupport::RunModal<COptionDlg>(
                [&] {
                    w.frame->OnCommand(FrameCommand::Options);
                    return true;
                },
                [&](COptionDlg& dlg) {
                    dlg.Ctl<QLineEdit>(C::AlarmFilePath)->setText(QString::fromStdString(path));
                    // A second edit, unrelated to the path, proves that OK stored the options even
                    // when no reload follows.
                    dlg.Ctl<QLineEdit>(C::KitchenSettingNo)->setText(QStringLiteral("9"));
                    dlg.OkButton()->click();
                });
        };
        QVERIFY(setPath(w.dir / "CHIMKO.ALM").has_value());
        QCOMPARE(w.doc->options.kitchenSettingNo, 9);
        QCOMPARE(std::string(common::FieldText(w.doc->settings[0].title)), std::string("in memory"));

        QVERIFY(setPath(w.dir / "other.alm").has_value());
        // The reload must leave the newly chosen path in the options.
        QCOMPARE(std::string(common::FieldText(w.doc->options.alarmFilePath)), w.dir / "other.alm");
        QCOMPARE(std::string(common::FieldText(w.doc->settings[0].title)), std::string("other file"));
    }

    void everyTextFitsAndScreenshot() {
        Env env;
        AlarmOptions options = Distinctive(env.senderFolder);
        COptionDlg dlg(env.prompt, env.dir.path(), env.dir.path(), &env.player);
        dlg.LoadFrom(options);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The helper returns the controls whose text is cut off, and joining them makes the
        // failure message name the ones to widen.
        const QStringList clipped = platform::ControlsWithClippedText(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
        QStringList labels;
        for (QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
        for (const char* expected :
             {"一日の開始時刻", "(要再起動)", "★アラームサウンド用デフォルトファイル名(パス名)",
              "★アラームメッセージ表示時間(秒) 10秒以上", "★同上サウンド", "★アラーム設定ファイルパス名"})
            QVERIFY2(labels.contains(QString::fromUtf8(expected)), expected);
        // Controls stay inside the dialog.
        for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dlg.rect().contains(w->geometry()), qPrintable(w->objectName()));
        // The picture is written only when the variable names a folder, so a normal run leaves no
        // files behind. Missing parent folders are created first.
        if (const QString dir = qEnvironmentVariable("TEST_ARTIFACT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(dlg.grab().save(QDir(dir).filePath(QStringLiteral("option_dlg.png")), "PNG"));
        }
        dlg.reject();
    }
};

// Supplies main with the application object that widgets need. Because the class with Q_OBJECT is
// defined in this source file, its generated moc code has to be included after it.
QTEST_MAIN(OptionDlgTest)
#include "option_dlg_test.moc"
