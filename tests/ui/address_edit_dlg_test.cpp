// Chimko's address-book editor on the mail sender's book files: OK writes the
// book in its fixed layout (also when nothing changed, also a book that was
// missing or of a wrong size, which opens empty), Cancel writes nothing,
// registering stores or refuses with its message, rows are copied into the
// fields, the fields' checks keep the dialog open, a book that cannot be
// written keeps it open too, the settings dialog's address-book button takes
// the chosen recipient, and every text fits its control.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/ui/address_edit_dlg.h"
#include "chimko/ui/alarm_set_dlg.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"

using chimko::CAddressEditDlg;

namespace {

// The conversion hands back no success flag, so a character without a Shift-JIS form would not
// fail a test here. Use it for texts known to convert.
std::string SjisOf(const QString& s) { return common::Utf8ToSjisLossy(s.toStdString()); }

// 128 bytes of name and 256 of address; fifty such entries make the 19200 bytes of a book.
constexpr size_t kEntry = 384;

// A book file in its fixed layout, made byte by byte: entry k (1..50) at
// (k - 1) * 384, its name in the first 128 bytes and its address in the next
// 256, each zero-terminated and zero-filled.
struct Layout {
    // All zeros is a book of fifty empty entries, so a plain Layout() serves as the expected file
    // of an empty book.
    std::string bytes = std::string(19200, '\0');
    // Returns the layout so that calls can be chained. Nothing is checked: k must be 1..50, the
    // name at most 127 bytes and the address at most 255, or a field loses its terminator or runs
    // into the next one.
    Layout& Entry(int k, const std::string& name, const std::string& address) {
        // Entry 7 starts at 6 * 384 = 2304; entry 50 at 18816 and ends exactly at 19200.
        const size_t at = static_cast<size_t>(k - 1) * kEntry;
        // The whole entry is cleared first. A shorter text put over a longer one would otherwise
        // leave the old tail behind, and the copies below write no terminator of their own.
        std::fill(bytes.begin() + at, bytes.begin() + at + kEntry, '\0');
        std::memcpy(&bytes[at], name.data(), name.size());
        std::memcpy(&bytes[at + 128], address.data(), address.size());
        return *this;
    }
};

// Entries with every kind of text: double-byte characters whose second byte
// is a backslash, half-width kana, a group entry, the longest texts, an entry
// with a name only.
Layout Distinctive() {
    // Entries not set here stay empty, so the tests can also register into free numbers such as 4.
    Layout l;
    l.Entry(1, SjisOf(QStringLiteral("山田 太郎")), "taro@example.jp");
    l.Entry(2, SjisOf(QStringLiteral("ｿﾌﾄ表示部")), "soft@example.jp");
    l.Entry(7, SjisOf(QStringLiteral("友達グループ")), "@friends.wtp");
    // Both fields are filled to the last usable byte: 63 * 2 + 1 = 127 for the name and 240 + 15 =
    // 255 for the address, which leaves one zero each as terminator.
    l.Entry(49, SjisOf(QStringLiteral("能").repeated(63)) + "x",  // 127 bytes
            std::string(240, 'a') + "@example.jp0123");           // 255 bytes
    l.Entry(50, SjisOf(QStringLiteral("名前だけ")), "");
    return l;
}

// What one editor run needs. Each test makes its own, so book files and shown messages do not
// carry over from one test or data row to the next.
struct Env {
    TempDir dir;
    FakePrompt prompt;
    // Passed to the editor by reference: they preset its two fields and hold the chosen recipient
    // after OK. Cancel must leave them alone.
    std::string name, address;  // Shift-JIS

    // Opens the editor on a book in the temporary folder and lets act work it. The result is true
    // after OK and false after Cancel; the tests compare it with a filled optional, so an empty
    // one fails either way.
    std::optional<bool> Run(const std::string& fileName, const std::function<void(CAddressEditDlg&)>& act) {
        // Edit returns once the dialog is closed, so act has to end by closing it, with OK, Cancel
        // or Escape.
        return testsupport::RunModal<CAddressEditDlg>(
            [&] { return CAddressEditDlg::Edit(nullptr, prompt, dir.path(), fileName, name, address); }, act);
    }
    bool Exists(const std::string& file) const {
        return QFileInfo::exists(QString::fromStdString(dir / file));
    }
};

// The latest message, or an empty text when none was shown. Tests also use it as failure text
// where no message is expected, and back() on an empty list would be undefined.
QString MessageOf(const FakePrompt& prompt) {
    return prompt.shown.empty() ? QString() : QString::fromStdString(prompt.shown.back().text);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot named like another plus "_data" fills the rows
// the other one is run with, and QFETCH reads the columns by name.
class AddressEditDlgTest : public QObject {
    Q_OBJECT

private slots:
    void okWritesTheBookInItsLayout() {
        Env env;
        // The expected file; the copy written to disk differs from it by stray bytes only.
        Layout book = Distinctive();
        // Bytes after a terminator have no meaning; the editor writes zeros.
        std::string file = book.bytes;
        std::memcpy(&file[128 + 16], "stale", 5);
        env.dir.Write("Address.wtp", file);
        // A recipient that is in no entry of the book, so the fields checked below can only have
        // come from these two strings.
        env.name = SjisOf(QStringLiteral("前の宛先"));
        env.address = "before@example.jp";
        // A failed QCOMPARE or QVERIFY returns from the function it stands in, by default without
        // an exception. Inside this lambda it leaves the lambda, and the test function goes on.
        const std::optional<bool> ok = env.Run("Address.wtp", [](CAddressEditDlg& dlg) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Wingtap アドレス帳"));
            QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("前の宛先"));
            // 0 names no entry. OK accepts it, because the number matters to registering and not
            // to closing the dialog.
            QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("0"));
            QTreeWidget* list = dlg.List();
            // There is a row for each entry, empty ones included, so row index and entry number
            // differ by one: row 6 is entry 7.
            QCOMPARE(list->topLevelItemCount(), 50);
            QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("01"));
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("山田 太郎"));
            QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("ｿﾌﾄ表示部"));
            QCOMPARE(list->topLevelItem(6)->text(2), QStringLiteral("@friends.wtp"));
            QCOMPARE(list->topLevelItem(49)->text(0), QStringLiteral("50"));
            QCOMPARE(list->topLevelItem(49)->text(2), QString());
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        // True means closed with OK, although nothing was registered.
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY2(env.prompt.shown.empty(), qPrintable(MessageOf(env.prompt)));
        // Compared with the clean book and not with what was put on disk: the stray bytes must
        // have become zeros and every other byte must be unchanged.
        QVERIFY(env.dir.Read("Address.wtp") == book.bytes);
        // The preset fields come back as they were.
        QCOMPARE(env.name, SjisOf(QStringLiteral("前の宛先")));
        QCOMPARE(env.address, std::string("before@example.jp"));
    }

    // The sizes lie right beside the valid 19200, so a check that merely asks for enough bytes, or
    // for not too many, fails one of the rows.
    void aMissingOrWrongSizedBookOpensEmptyAndOkWritesIt_data() {
        QTest::addColumn<int>("size");  // -1: no file
        QTest::newRow("missing") << -1;
        QTest::newRow("empty file") << 0;
        QTest::newRow("one byte short") << 19199;
        QTest::newRow("one byte long") << 19201;
    }
    void aMissingOrWrongSizedBookOpensEmptyAndOkWritesIt() {
        QFETCH(int, size);
        Env env;
        // A group book's name with double-byte characters, so reading and writing also prove that
        // the file name gets through.
        const std::string fileName = "@仲間.wtp";
        if (size >= 0) {
            // 19201 bytes to cut from. In the rows one byte short and one byte long, entry 1 is
            // complete, so an empty list shows that the whole file was turned down and not read as
            // far as it goes.
            std::string data = Distinctive().bytes + "x";
            data.resize(static_cast<size_t>(size));
            env.dir.Write(fileName, data);
        }
        const std::optional<bool> ok = env.Run(fileName, [](CAddressEditDlg& dlg) {
            for (int row = 0; row < 50; ++row) {
                QCOMPARE(dlg.List()->topLevelItem(row)->text(1), QString());
                QCOMPARE(dlg.List()->topLevelItem(row)->text(2), QString());
            }
            // Number, name and address are filled first; the button 1100 then stores them in the
            // list, and OK writes the list to the file.
            dlg.NumberEdit()->setText(QStringLiteral("3"));
            dlg.NameEdit()->setText(QStringLiteral("鈴木"));
            dlg.AddressEdit()->setText(QStringLiteral("suzuki@example.jp"));
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1100")), Qt::LeftButton);
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        QVERIFY(env.prompt.shown.empty());
        // The expected book starts from nothing, so no entry of the wrong-sized file may survive
        // in the new one.
        QVERIFY(env.dir.Read(fileName) ==
                Layout().Entry(3, SjisOf(QStringLiteral("鈴木")), "suzuki@example.jp").bytes);
    }

    void cancelWritesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("escape") << true;
    }
    // Registers over entry 1 before leaving, so there is a change to throw away. Registering alone
    // must not touch the file.
    void cancelWritesNothing() {
        QFETCH(bool, escape);
        Env env;
        env.dir.Write("Address.wtp", Distinctive().bytes);
        env.name = "keep";
        env.address = "keep@example.jp";
        const std::optional<bool> ok = env.Run("Address.wtp", [&](CAddressEditDlg& dlg) {
            dlg.NumberEdit()->setText(QStringLiteral("1"));
            dlg.NameEdit()->setText(QStringLiteral("上書き"));
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1100")), Qt::LeftButton);
            // Without this check a registration that did nothing would let the file comparison
            // below pass for the wrong reason.
            QCOMPARE(dlg.List()->topLevelItem(0)->text(1), QStringLiteral("上書き"));
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(false));
        QVERIFY(env.dir.Read("Address.wtp") == Distinctive().bytes);
        // The name field held another text when the dialog closed, so this shows that Cancel does
        // not hand the fields back.
        QCOMPARE(env.name, std::string("keep"));
        QCOMPARE(env.address, std::string("keep@example.jp"));
        // A missing book stays missing.
        Env missing;
        // The editor opens on a folder without a book; neither opening nor cancelling may create
        // one.
        QCOMPARE(missing.Run("Address.wtp", [](CAddressEditDlg& dlg) { dlg.CancelButton()->click(); }),
                 std::optional<bool>(false));
        QVERIFY(!missing.Exists("Address.wtp"));
    }

    // The column "stored" selects both the checks in the dialog and the expected file. The refused
    // numbers are those just outside 1..50 and a negative one.
    void registering_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("stored");
        QTest::newRow("No. 0") << QStringLiteral("0") << QStringLiteral("新人") << QStringLiteral("new@x.jp")
                               << false;
        QTest::newRow("No. 51") << QStringLiteral("51") << QStringLiteral("新人")
                                << QStringLiteral("new@x.jp") << false;
        QTest::newRow("No. -1") << QStringLiteral("-1") << QStringLiteral("新人")
                                << QStringLiteral("new@x.jp") << false;
        QTest::newRow("free No. 4") << QStringLiteral("4") << QStringLiteral("新人")
                                    << QStringLiteral("new@x.jp") << true;
        // The new name takes 4 bytes where the old one took 9, so the file comparison also catches
        // a tail left over from the old text.
        QTest::newRow("occupied No. 1 overwritten")
            << QStringLiteral("1") << QStringLiteral("新人") << QStringLiteral("new@x.jp") << true;
        // Registering empty fields is how an entry is removed: entry 2 becomes all zeros.
        QTest::newRow("empty fields empty No. 2") << QStringLiteral("2") << QString() << QString() << true;
        // The last entry with full fields, 63 * 2 + 1 = 127 and 243 + 12 = 255 bytes. One byte too
        // many would end up in the next field or beyond the file.
        QTest::newRow("No. 50, longest texts")
            << QStringLiteral("50") << QStringLiteral("能").repeated(63) + QStringLiteral("x")
            << QStringLiteral("a").repeated(243) + QStringLiteral("@example.jp0") << true;
    }
    void registering() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, stored);
        Env env;
        env.dir.Write("Address.wtp", Distinctive().bytes);
        const std::optional<bool> ok = env.Run("Address.wtp", [&](CAddressEditDlg& dlg) {
            dlg.NumberEdit()->setText(number);
            dlg.NameEdit()->setText(name);
            dlg.AddressEdit()->setText(address);
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1100")), Qt::LeftButton);
            if (stored) {
                QVERIFY2(env.prompt.shown.empty(), qPrintable(MessageOf(env.prompt)));
                // Entry numbers count from 1 and rows from 0.
                QCOMPARE(dlg.List()->topLevelItem(number.toInt() - 1)->text(1), name);
            } else {
                QCOMPARE(env.prompt.shown.size(), size_t(1));
                // The message names No.0 for 51 and -1 as well, not the number typed.
                QCOMPARE(MessageOf(env.prompt), QStringLiteral("No.0 には登録できません"));
            }
            // The fields still show what was typed.
            QCOMPARE(dlg.NameEdit()->text(), name);
            // A refusal does not block OK: the book is then written with its entries as they were.
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        QCOMPARE(ok, std::optional<bool>(true));
        Layout expected = Distinctive();
        // Entry clears before it copies, so this holds for free and occupied numbers alike.
        if (stored) expected.Entry(number.toInt(), SjisOf(name), SjisOf(address));
        QVERIFY(env.dir.Read("Address.wtp") == expected.bytes);
    }

    // Copies rows into the fields by double click and by button, then checks that the last copy is
    // what OK returns.
    void rowsAreCopiedIntoTheFields() {
        Env env;
        env.dir.Write("Address.wtp", Distinctive().bytes);
        const std::optional<bool> ok = env.Run("Address.wtp", [](CAddressEditDlg& dlg) {
            QTreeWidget* list = dlg.List();
            // A double click on row 7 (the group entry).
            list->scrollToItem(list->topLevelItem(6));
            // The row has to be scrolled into view before this, or the point would lie outside the
            // visible part. The rectangle is in viewport coordinates, so the clicks go to the
            // viewport and not to the list.
            const QPoint at = list->visualItemRect(list->topLevelItem(6)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("7"));
            QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("友達グループ"));
            QCOMPARE(dlg.AddressEdit()->text(), QStringLiteral("@friends.wtp"));
            // "↑宛先・選択" takes the selected row; without a selection only the number goes to 0.
            list->clearSelection();
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1098")), Qt::LeftButton);
            QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("0"));
            // The name from the double click stays; without a selection just the number changes.
            QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("友達グループ"));
            // Row 1 is entry 2, hence the number 2 below.
            list->setCurrentItem(list->topLevelItem(1));
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1098")), Qt::LeftButton);
            QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("2"));
            QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("ｿﾌﾄ表示部"));
            QCOMPARE(dlg.AddressEdit()->text(), QStringLiteral("soft@example.jp"));
            // "クリア" empties both fields.
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1103")), Qt::LeftButton);
            QCOMPARE(dlg.NameEdit()->text(), QString());
            QCOMPARE(dlg.AddressEdit()->text(), QString());
            // Clearing the fields did not clear the selection, so the button fills in entry 2
            // again and OK has a recipient to return.
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1098")), Qt::LeftButton);
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        // Chosen without registering: the book is written all the same.
        QCOMPARE(ok, std::optional<bool>(true));
        QCOMPARE(env.name, SjisOf(QStringLiteral("ｿﾌﾄ表示部")));
        QCOMPARE(env.address, std::string("soft@example.jp"));
        QVERIFY(env.dir.Read("Address.wtp") == Distinctive().bytes);
    }

    // "edit" is the object name of the field to spoil and "message" a part of the text expected.
    // The other fields keep acceptable values, so the message must come from the spoilt one.
    void checksKeepTheDialogOpenWithNothingWritten_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 64 double-byte characters make 128 bytes, one over the limit. The message speaks of
        // characters, but the limit counts Shift-JIS bytes.
        QTest::newRow("name 128 bytes") << QStringLiteral("1104") << QStringLiteral("名").repeated(64)
                                        << QStringLiteral("127 文字以内で入力してください。");
        // 128 * 2 = 256 bytes, again one too many, though far fewer than 255 characters.
        QTest::newRow("address 256 bytes") << QStringLiteral("1097") << QStringLiteral("ア").repeated(128)
                                           << QStringLiteral("255 文字以内で入力してください。");
        // The bell has no Shift-JIS form, and the message must show the character that cannot be
        // stored.
        QTest::newRow("address not Shift-JIS")
            << QStringLiteral("1097") << QStringLiteral("\U0001F514@example.jp") << QStringLiteral("🔔");
        QTest::newRow("number letters")
            << QStringLiteral("1099") << QStringLiteral("No1") << QStringLiteral("整数を入力してください。");
    }
    void checksKeepTheDialogOpenWithNothingWritten() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Env env;
        // Shown directly and not through Edit, so the test goes on after the refused OK and can
        // look at the dialog while it is still open.
        CAddressEditDlg dlg(env.prompt);
        dlg.bookFolder = env.dir.path();
        dlg.bookFileName = "Address.wtp";
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* target = dlg.findChild<QLineEdit*>(edit);
        // A wrong object name ends the test here instead of dereferencing null below.
        QVERIFY(target);
        target->setText(text);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QVERIFY2(MessageOf(env.prompt).contains(message), qPrintable(MessageOf(env.prompt)));
        // The cursor goes to the field to correct. QCOMPARE needs both sides to have the same
        // type, hence the cast.
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(target));
        // The folder began without a book, so any file here would have been written by the refused
        // OK.
        QVERIFY(!env.Exists("Address.wtp"));
        dlg.reject();
    }

    void aBookThatCannotBeWrittenKeepsTheDialogOpen() {
        Env env;
        CAddressEditDlg dlg(env.prompt);
        // The folder does not exist, so opening finds no book and gives an empty list, and writing
        // fails.
        dlg.bookFolder = env.dir / "no-such-folder/";
        dlg.bookFileName = "Address.wtp";
        dlg.show();
        dlg.NumberEdit()->setText(QStringLiteral("1"));
        dlg.NameEdit()->setText(QStringLiteral("残る"));
        dlg.AddressEdit()->setText(QStringLiteral("stay@example.jp"));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1100")), Qt::LeftButton);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        // One message in all: the missing book and the registration are silent, the failed write
        // is not.
        QCOMPARE(env.prompt.shown.size(), size_t(1));
        QVERIFY2(MessageOf(env.prompt).contains(QStringLiteral("Address.wtp")),
                 qPrintable(MessageOf(env.prompt)));
        // The registration is still there.
        QCOMPARE(dlg.List()->topLevelItem(0)->text(1), QStringLiteral("残る"));
        // Looks at the record as well as the list, as it is the record's Shift-JIS text that a
        // later OK would write.
        QCOMPARE(std::string(common::FieldText(dlg.Book()[0].name)), SjisOf(QStringLiteral("残る")));
        dlg.reject();
    }

    // The settings dialog's "宛先・アドレス帳": the editor opens on the main book
    // of the mail sender's folder with the bell's recipient, and a chosen group
    // entry becomes the recipient. With Shift a group book is chosen first;
    // cancelling that chooser opens no editor.
    void theSettingsDialogTakesTheChosenRecipient() {
        Env env;
        env.dir.Write("Address.wtp", Distinctive().bytes);
        FakeShell shell;
        common::FixedClock clock{common::MakeLocalTime(2026, 3, 2, 10, 0, 0)};
        chimko::AlarmSetContext ctx{env.dir.path(), env.dir.path(), env.dir.path(),
                                    &env.prompt,    &shell,         &clock};
        // The settings dialog reaches the editor through this hook. Name and address are
        // references, so what the editor returns on OK goes straight back to the caller.
        ctx.addressBookEditor = [&](const std::string& folder, const std::string& fileName, std::string& name,
                                    std::string& address) {
            return CAddressEditDlg::Edit(QApplication::activeWindow(), env.prompt, folder, fileName, name,
                                         address);
        };
        chimko::AlarmSetting setting{};
        chimko::CChimkoDoc::ApplySettingDefaults(setting, common::LocalTm(clock.Now()));
        setting.enabled = 1;
        setting.mode = 1;
        setting.hour = 7;
        setting.mainMailEnabled = 1;
        common::SetFieldText(setting.mainMailTo, SjisOf(QStringLiteral("前の人")));
        common::SetFieldText(setting.mainMailAddress, "old@example.jp");
        // The mail sender is switched on and its folder is the temporary one; the path check in
        // the editor below relies on that.
        chimko::AlarmOptions options{};
        options.dayStartHour = 5;
        options.kitchenSettingNo = 50;
        options.useMailSender = 1;
        common::SetFieldText(options.mailSenderFolder, env.dir.path());
        chimko::CSoundPlayer player;
        bool shift = false;
        int editorRuns = 0;

        using chimko::AlarmSetCtl;
        // Two dialogs are nested here: the outer run drives the settings dialog, and its steps
        // start an inner run for the editor.
        const std::optional<bool> ok = testsupport::RunModal<chimko::CAlarmSetDlg>(
            [&] {
                chimko::CAlarmSetDlg dlg(ctx);
                dlg.settingNo = 3;
                dlg.setting = setting;
                dlg.options = options;
                dlg.player = &player;
                dlg.addressBookEditor = ctx.addressBookEditor;
                // Asked through a reference to shift, so the steps below can switch the key on and
                // off while the dialog is open, without a real key press.
                dlg.modifierSource = [&] { return shift ? Qt::ShiftModifier : Qt::NoModifier; };
                if (dlg.exec() != QDialog::Accepted) return false;
                // Copied back after OK only, so the final checks see what the dialog really
                // accepted.
                setting = dlg.setting;
                return true;
            },
            [&](chimko::CAlarmSetDlg& dlg) {
                dlg.ShowPage(chimko::kPageMail);
                auto* book = dlg.Ctl<QPushButton>(AlarmSetCtl::MainAddressBook);
                QVERIFY(book->isEnabled());
                // Shift, and the group book chooser cancelled.
                shift = true;
                // The empty answer stands for a cancelled file chooser.
                env.prompt.files = {std::nullopt};
                QTest::mouseClick(book, Qt::LeftButton);
                QCOMPARE(env.prompt.fileRequests.size(), size_t(1));
                QVERIFY(env.prompt.fileRequests[0].filter.starts_with("グループアドレス帳(@*.wtp)|"));
                QCOMPARE(dlg.Ctl<QLineEdit>(AlarmSetCtl::MainMailTo)->text(), QStringLiteral("前の人"));
                // Without Shift: the main book; row 7 (a group) chosen.
                shift = false;
                // The click itself opens the editor and comes back when it is closed, so it takes
                // the opener's place. Its true says no more than that the click returned; the
                // recipient is checked separately.
                const std::optional<bool> chosen = testsupport::RunModal<CAddressEditDlg>(
                    [&] {
                        QTest::mouseClick(book, Qt::LeftButton);
                        return true;
                    },
                    [&](CAddressEditDlg& editor) {
                        ++editorRuns;
                        QCOMPARE(editor.BookPath(), env.dir / "Address.wtp");
                        QCOMPARE(editor.NameEdit()->text(), QStringLiteral("前の人"));
                        QCOMPARE(editor.AddressEdit()->text(), QStringLiteral("old@example.jp"));
                        // Row 6 is entry 7, the group entry; this calls the copying directly where
                        // another test uses the mouse.
                        editor.OnCopyRow(6);
                        QTest::mouseClick(editor.OkButton(), Qt::LeftButton);
                    });
                QVERIFY(chosen.has_value());
                QCOMPARE(dlg.Ctl<QLineEdit>(AlarmSetCtl::MainMailTo)->text(), QStringLiteral("友達グループ"));
                QCOMPARE(dlg.Ctl<QLineEdit>(AlarmSetCtl::MainMailAddress)->text(),
                         QStringLiteral("@friends.wtp"));
                QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            });
        QCOMPARE(ok, std::optional<bool>(true));
        // Proves that the editor's steps ran, and ran once. Checks inside steps that are never
        // reached would otherwise pass unnoticed.
        QCOMPARE(editorRuns, 1);
        QCOMPARE(std::string(common::FieldText(setting.mainMailTo)), SjisOf(QStringLiteral("友達グループ")));
        QCOMPARE(std::string(common::FieldText(setting.mainMailAddress)), std::string("@friends.wtp"));
    }

    // Checks the fixed texts and the layout on a filled dialog, and saves a picture when asked to.
    void everyTextFitsAndScreenshot() {
        Env env;
        env.dir.Write("Address.wtp", Distinctive().bytes);
        CAddressEditDlg dlg(env.prompt);
        dlg.bookFolder = env.dir.path();
        dlg.bookFileName = "Address.wtp";
        dlg.name = SjisOf(QStringLiteral("山田 太郎"));
        dlg.address = "taro@example.jp";
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(
            dlg.HelpEdit()->toPlainText(),
            QStringLiteral(
                "※新規登録\n未使用のNo(1～50)で氏名/メールアドレスを記入して「登録」するとリストに反映"));
        QVERIFY(dlg.HelpEdit()->isReadOnly());
        const QTreeWidgetItem* header = dlg.List()->headerItem();
        QCOMPARE(header->text(0), QStringLiteral("No"));
        QCOMPARE(header->text(1), QStringLiteral("氏名"));
        QCOMPARE(header->text(2), QStringLiteral("メールアドレス"));
        // Run after the window is exposed, when the controls have their final sizes. The offenders
        // are listed one per line in the failure text.
        const QStringList clipped = platform::ControlsWithClippedText(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
        // Direct children only: a widget's geometry is relative to its parent, so deeper ones
        // could not be compared with the dialog's rectangle.
        for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dlg.rect().contains(w->geometry()), qPrintable(w->objectName()));
        // The picture is saved only when the variable names a folder; an ordinary run skips this.
        if (const QString dir = qEnvironmentVariable("TEST_ARTIFACT_DIR"); !dir.isEmpty()) {
            // Saving does not create folders, so a missing one would fail the check below.
            QDir().mkpath(dir);
            QVERIFY(dlg.grab().save(QDir(dir).filePath(QStringLiteral("address_edit_dlg.png")), "PNG"));
        }
        dlg.reject();
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include has to follow because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(AddressEditDlgTest)
#include "address_edit_dlg_test.moc"
