// The address-book dialog in its four modes: captions and button texts, the
// list of the 50 entries, copying a row into the edits, registering (number 0,
// overwrite question, emptying an entry, the group-in-group refusal of mode
// 11), OK saving the whole book, Cancel dropping changes with the save
// question of mode 0 only, the number check, the group book chooser.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>

#include "common/fixed_text.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "support/address_books.h"
#include "support/fake_prompt.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/store/address_book.h"
#include "wingtap/ui/address_book_dlg.h"

using platform::PromptAnswer;
using testsupport::Sjis;
using wingtap::AddressBook;
using wingtap::BookMode;
using wingtap::CAddressBookDlg;

using testsupport::ReadBook;
using testsupport::WriteBook;

namespace {

// Entries are numbered from 1 as in the dialog, so entry no is element no - 1; no must be 1 to 50.
// The texts are given in UTF-8, and only the book in memory changes.
void SetEntry(AddressBook& b, int no, const std::string& nameUtf8, const std::string& addressUtf8) {
    testsupport::SetUtf8(b[no - 1].name, nameUtf8);
    testsupport::SetUtf8(b[no - 1].address, addressUtf8);
}

// The tests rely on this layout: entry 1 is an ordinary address, entry 2 is empty between used
// ones, entry 3 points to a group book by its leading "@", and entry 50 is the last row. All other
// entries are empty too.
AddressBook SampleBook() {
    AddressBook b;
    wingtap::ClearAddressBook(b);
    SetEntry(b, 1, "山田花子", "hanako@example.jp");
    SetEntry(b, 3, "営業部", "@営業.wtp");
    SetEntry(b, 50, "最後", "last@example.jp");
    return b;
}

// Gives the stored bytes, so names with Japanese text have to be compared with Sjis(...) and not
// with a UTF-8 literal.
std::string NameOf(const AddressBook& b, int no) { return std::string(common::FieldText(b[no - 1].name)); }
std::string AddressOf(const AddressBook& b, int no) {
    return std::string(common::FieldText(b[no - 1].address));
}

// Stricter than comparing texts: bytes after the end of a text count as well, so two books that
// read alike can still differ here.
bool SameBooks(const AddressBook& a, const AddressBook& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Each test works in its own temporary folder and never shows the dialog or runs a modal loop. It
// fills the edits, calls the handlers, accept() or reject() directly, and then looks at the
// dialog, the book file and the prompts recorded by FakePrompt. Answers have to be queued before
// the call that asks the question.
class AddressBookDlgTest : public QObject {
    Q_OBJECT
private slots:
    void modesSetCaptionButtonsAndBook();
    void listShowsAllFiftyEntries();
    void copyingARowFillsTheEdits();
    void registerAtNumberZeroIsRefused();
    void registerIntoAnEmptyEntry();
    void overwriteCancelledFlagsTheBookForModeZero();
    void registeringEmptyFieldsEmptiesAnEntry();
    void groupInGroupRefusedOnlyInModeEleven();
    void okSavesTheMainBookEvenUnchanged();
    void okCreatesANewGroupBook();
    void cancelDropsChangesWithoutQuestionOutsideModeZero();
    void numberOutOfRangeIsRefused();
    void spinStaysInRange();
    void browseTakesTheFileNameOnly();
    void everyTextFits();
};

// Opens the dialog once in each mode on a folder that holds both a main and a group book. Entry 1
// tells which one was loaded: it is 山田花子 in the main book and empty in the group book, where only
// entry 2 is filled.
void AddressBookDlgTest::modesSetCaptionButtonsAndBook() {
    TempDir dir;
    QVERIFY(WriteBook(dir / "Address.wtp", SampleBook()));
    AddressBook group;
    wingtap::ClearAddressBook(group);
    SetEntry(group, 2, "部員", "member@example.jp");
    QVERIFY(WriteBook(dir / "@営業.wtp", group));
    // The main modes open Address.wtp whatever file name they are given, which is why the first
    // row passes "ignored.wtp" and the second an empty name. The group modes open the named file.
    const struct {
        BookMode mode;
        std::string file;
        QString caption, ok, cancel;
        std::string entry1Name;
        QString name;  // preset name shown
    } cases[] = {
        {BookMode::ChooseMain, "ignored.wtp", QStringLiteral("Wingtap メイン・アドレス帳 - Address.wtp"),
         QStringLiteral("宛先決定"), QStringLiteral("宛先ｷｬﾝｾﾙ"), "山田花子", QStringLiteral("前の宛先")},
        {BookMode::EditMain, "", QStringLiteral("Wingtap メイン・アドレス帳 - Address.wtp"),
         QStringLiteral("保存終了"), QStringLiteral("キャンセル"), "山田花子", QString()},
        {BookMode::ChooseGroup, "@営業.wtp", QStringLiteral("Wingtap グループ・アドレス帳 - @営業.wtp"),
         QStringLiteral("宛先決定"), QStringLiteral("宛先ｷｬﾝｾﾙ"), "", QStringLiteral("前の宛先")},
        {BookMode::EditGroup, "@営業.wtp", QStringLiteral("Wingtap グループ・アドレス帳 - @営業.wtp"),
         QStringLiteral("保存終了"), QStringLiteral("キャンセル"), "", QString()},
    };
    for (const auto& c : cases) {
        FakePrompt prompt;
        // The same previous name and address are passed in all four modes, so an empty name edit
        // in the editing modes comes from the mode and not from a missing argument.
        CAddressBookDlg dlg(prompt, c.mode, dir.path(), c.file, Sjis("前の宛先"), Sjis("prev@example.jp"));
        QCOMPARE(dlg.windowTitle(), c.caption);
        QCOMPARE(dlg.OkButton()->text(), c.ok);
        QCOMPARE(dlg.CancelButton()->text(), c.cancel);
        QCOMPARE(NameOf(dlg.Book(), 1), c.entry1Name.empty() ? std::string() : Sjis(c.entry1Name));
        // The caller's name and address are shown in the choosing modes only.
        QCOMPARE(dlg.NameEdit()->text(), c.name);
        QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("0"));
        // Loading a book and presetting the edits do not count as a change.
        QVERIFY(!dlg.BookModified());
    }
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    QCOMPARE(
        dlg.HelpEdit()->toPlainText().toStdString(),
        std::string(
            "※新規登録\n未使用のNo(1～50)で氏名/メールアドレスを記入して「登録」するとリストに反映します。"
            "\n\n※注意\n「グループ名」の登録は「メインアドレス帳」の中でのみ登録可能です。"
            "\n「グループアドレス帳」のファイル名の最初の文字は「@」に決められています。"));
    QVERIFY(dlg.HelpEdit()->isReadOnly());
}

// Rows count from 0 and entry numbers from 1, so row 2 shows entry 3 and row 49 shows "50". Empty
// entries keep their row and number; only their texts are blank.
void AddressBookDlgTest::listShowsAllFiftyEntries() {
    TempDir dir;
    QVERIFY(WriteBook(dir / "Address.wtp", SampleBook()));
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    QTreeWidget* list = dlg.List();
    QCOMPARE(list->topLevelItemCount(), 50);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("No"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("氏名"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("メールアドレス"));
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("01"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("山田花子"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("02"));
    QCOMPARE(list->topLevelItem(1)->text(1), QString());
    QCOMPARE(list->topLevelItem(2)->text(2), QStringLiteral("@営業.wtp"));
    QCOMPARE(list->topLevelItem(49)->text(0), QStringLiteral("50"));
    QCOMPARE(list->topLevelItem(49)->text(2), QStringLiteral("last@example.jp"));
    // Columns of one, three and six tenths of the width.
    QVERIFY(list->columnWidth(0) < list->columnWidth(1));
    QVERIFY(list->columnWidth(1) < list->columnWidth(2));
    // Six tenths are twice three tenths: a width of 400 gives 40, 120 and 240. Two pixels of slack
    // allow for rounding the columns to whole pixels.
    QVERIFY(std::abs(list->columnWidth(2) - 2 * list->columnWidth(1)) <= 2);
}

// Copying works in one direction, from the list to the edits and the number. The book is not
// touched until something is registered.
void AddressBookDlgTest::copyingARowFillsTheEdits() {
    TempDir dir;
    QVERIFY(WriteBook(dir / "Address.wtp", SampleBook()));
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::ChooseMain, dir.path(), "", Sjis("元"), Sjis("orig@example.jp"));
    // Selection mark, then the button.
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(2));
    // Takes the current row, here row 2, and therefore sets the number to 3.
    dlg.OnCopySelected();
    QCOMPARE(dlg.EntryNumber(), 3);
    QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("営業部"));
    QCOMPARE(dlg.AddressEdit()->text(), QStringLiteral("@営業.wtp"));
    QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("3"));
    // Double click on a row.
    dlg.OnCopyRow(49);
    QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("最後"));
    QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("50"));
    // An empty row empties the edits; no row gives number 0 and keeps them.
    dlg.OnCopyRow(1);
    QCOMPARE(dlg.NameEdit()->text(), QString());
    QCOMPARE(dlg.EntryNumber(), 2);
    // A name typed by hand makes the next step visible: with no row, the number falls back to 0
    // while the text stays.
    dlg.NameEdit()->setText(QStringLiteral("手入力"));
    dlg.OnCopyRow(-1);
    QCOMPARE(dlg.EntryNumber(), 0);
    QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("手入力"));

    // OK hands the edits to the caller.
    dlg.OnCopyRow(0);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The caller gets the name in Shift-JIS, taken from the edits that OnCopyRow(0) has just
    // filled and not from the preset 元.
    QCOMPARE(dlg.Name(), Sjis("山田花子"));
    QCOMPARE(dlg.Address(), std::string("hanako@example.jp"));
}

// 0 is the number a new dialog starts with and means that no entry is chosen. Registering there
// stores nothing and does not flag the book, but keeps the typed texts, so the user only has to
// enter a number. The folder has no book file, so all 50 entries start empty and must stay so.
void AddressBookDlgTest::registerAtNumberZeroIsRefused() {
    TempDir dir;
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    dlg.NameEdit()->setText(QStringLiteral("名前"));
    dlg.AddressEdit()->setText(QStringLiteral("a@example.jp"));
    dlg.OnRegister();
    QCOMPARE(prompt.shown.size(), size_t(1));
    QCOMPARE(prompt.shown[0].text, std::string("登録No.0 には登録できません"));
    QVERIFY(!dlg.BookModified());
    QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("名前"));
    for (int no = 1; no <= 50; ++no) QVERIFY(wingtap::IsEmptyEntry(dlg.Book()[no - 1]));
}

void AddressBookDlgTest::registerIntoAnEmptyEntry() {
    TempDir dir;
    QVERIFY(WriteBook(dir / "Address.wtp", SampleBook()));
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    // 63 * 2 + 1 = 127 bytes in Shift-JIS. The second byte of 表 is 0x5C, the backslash code, so
    // the name also checks that bytes are not treated as single characters.
    const QString name = QStringLiteral("表").repeated(63) + QStringLiteral("x");  // 127 bytes
    const QString address =
        QString(QStringLiteral("b")).repeated(243) + QStringLiteral("@example.jp");  // 254
    dlg.NameEdit()->setText(name);
    dlg.AddressEdit()->setText(address);
    dlg.NumberEdit()->setText(QStringLiteral("2"));
    dlg.OnRegister();
    QVERIFY(prompt.shown.empty());  // an empty entry is not asked about
    QVERIFY(dlg.BookModified());
    QCOMPARE(NameOf(dlg.Book(), 2), Sjis(name.toStdString()));
    QCOMPARE(AddressOf(dlg.Book(), 2), address.toStdString());
    // The list is brought up to date by registering, before anything is saved.
    QCOMPARE(dlg.List()->topLevelItem(1)->text(1), name);
    // Saved by OK, byte for byte.
    dlg.accept();
    const AddressBook saved = ReadBook(dir / "Address.wtp");
    // The file is read back and compared with the dialog's book, so the long texts, the empty
    // entries and the unused bytes all have to match.
    QVERIFY(SameBooks(saved, dlg.Book()));
    QCOMPARE(NameOf(saved, 1), Sjis("山田花子"));
}

// Covers both answers to the overwrite question, each followed by Cancel. In this mode a refused
// overwrite still flags the book as changed, so Cancel asks about saving even though no entry
// differs.
void AddressBookDlgTest::overwriteCancelledFlagsTheBookForModeZero() {
    TempDir dir;
    const AddressBook original = SampleBook();
    QVERIFY(WriteBook(dir / "Address.wtp", original));
    FakePrompt prompt;
    {
        // This mode presets the edits with the caller's name and address, so only the number has
        // to be set before registering. Entry 1 is in use, which brings up the question.
        CAddressBookDlg dlg(prompt, BookMode::ChooseMain, dir.path(), "", Sjis("新"), Sjis("new@example.jp"));
        dlg.NumberEdit()->setText(QStringLiteral("1"));
        prompt.answers.push_back(PromptAnswer::Cancel);
        dlg.OnRegister();
        QCOMPARE(prompt.shown.size(), size_t(1));
        QCOMPARE(prompt.shown[0].text,
                 std::string("No. 01 へ上書きしようとしています。よろしいでしょうか？"));
        QCOMPARE(prompt.shown[0].buttons, platform::PromptButtons::OkCancel);
        // The entry is unchanged although the flag checked next is set.
        QCOMPARE(NameOf(dlg.Book(), 1), Sjis("山田花子"));
        QVERIFY(dlg.BookModified());
        // Cancel now asks whether to save; No leaves the file alone.
        prompt.answers.push_back(PromptAnswer::No);
        dlg.reject();
        QCOMPARE(prompt.shown.size(), size_t(2));
        QCOMPARE(prompt.shown[1].text, std::string("アドレス帳が更新されています。ディスクに保存しますか？"));
        QCOMPARE(prompt.shown[1].buttons, platform::PromptButtons::YesNo);
        QCOMPARE(prompt.shown[1].icon, platform::PromptIcon::Warning);
    }
    // Compared after the block has ended, so the destruction of the first dialog is covered too:
    // neither No nor closing writes the file.
    QVERIFY(SameBooks(ReadBook(dir / "Address.wtp"), original));

    // Confirmed overwrite, then Cancel with Yes: the change is saved.
    prompt.shown.clear();
    // A new dialog reads the untouched file again and starts without the flag. It uses the same
    // prompt, whose record was cleared so that the count below covers this dialog only.
    CAddressBookDlg dlg(prompt, BookMode::ChooseMain, dir.path(), "", Sjis("新"), Sjis("new@example.jp"));
    dlg.NumberEdit()->setText(QStringLiteral("1"));
    prompt.answers.push_back(PromptAnswer::Ok);
    dlg.OnRegister();
    prompt.answers.push_back(PromptAnswer::Yes);
    dlg.reject();
    // One overwrite question and one save question.
    QCOMPARE(prompt.shown.size(), size_t(2));
    // Saving from Cancel resets the flag.
    QVERIFY(!dlg.BookModified());
    const AddressBook saved = ReadBook(dir / "Address.wtp");
    QCOMPARE(NameOf(saved, 1), Sjis("新"));
    QCOMPARE(AddressOf(saved, 1), std::string("new@example.jp"));
    // The whole book is written back, so entries that were not edited have to survive.
    QCOMPARE(NameOf(saved, 3), Sjis("営業部"));
}

// The way to delete an entry: the editing mode starts with blank edits, and registering them over
// entry 50 clears it. It still counts as an overwrite, so the question is asked first.
void AddressBookDlgTest::registeringEmptyFieldsEmptiesAnEntry() {
    TempDir dir;
    QVERIFY(WriteBook(dir / "Address.wtp", SampleBook()));
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    dlg.NumberEdit()->setText(QStringLiteral("50"));
    dlg.OnRegister();  // the fake answers OK to the overwrite question
    QCOMPARE(prompt.shown.size(), size_t(1));
    QCOMPARE(prompt.shown[0].text, std::string("No. 50 へ上書きしようとしています。よろしいでしょうか？"));
    QVERIFY(wingtap::IsEmptyEntry(dlg.Book()[49]));
    QCOMPARE(dlg.List()->topLevelItem(49)->text(1), QString());
    dlg.accept();
    // The cleared entry also reaches the file, once OK has saved the book.
    QVERIFY(wingtap::IsEmptyEntry(ReadBook(dir / "Address.wtp")[49]));
}

// An address that begins with "@" names a group book. Only editing a group book refuses to store
// one; the other three modes accept it, including choosing from a group book.
void AddressBookDlgTest::groupInGroupRefusedOnlyInModeEleven() {
    TempDir dir;
    {
        FakePrompt prompt;
        CAddressBookDlg dlg(prompt, BookMode::EditGroup, dir.path(), "@g.wtp");
        dlg.NameEdit()->setText(QStringLiteral("入れ子"));
        dlg.AddressEdit()->setText(QStringLiteral("@other.wtp"));
        dlg.NumberEdit()->setText(QStringLiteral("4"));
        dlg.OnRegister();
        QCOMPARE(prompt.shown.size(), size_t(1));
        QCOMPARE(prompt.shown[0].text,
                 std::string("「グループアドレス帳」に「グループアドレス帳」を登録することは禁止してます"));
        // Unlike the refusal of number 0, this one empties both edits. The entry and the changed
        // flag stay as they were.
        QCOMPARE(dlg.NameEdit()->text(), QString());
        QCOMPARE(dlg.AddressEdit()->text(), QString());
        QVERIFY(wingtap::IsEmptyEntry(dlg.Book()[3]));
        QVERIFY(!dlg.BookModified());
    }
    for (BookMode mode : {BookMode::ChooseGroup, BookMode::EditMain, BookMode::ChooseMain}) {
        FakePrompt prompt;
        CAddressBookDlg dlg(prompt, mode, dir.path(), "@g.wtp");
        dlg.NameEdit()->setText(QStringLiteral("入れ子"));
        dlg.AddressEdit()->setText(QStringLiteral("@other.wtp"));
        dlg.NumberEdit()->setText(QStringLiteral("4"));
        dlg.OnRegister();
        // No book file exists in the folder, so entry 4 is empty and no overwrite question can
        // hide a refusal: no prompt at all means the address was taken.
        QVERIFY(prompt.shown.empty());
        QCOMPARE(AddressOf(dlg.Book(), 4), std::string("@other.wtp"));
    }
}

// OK writes the book without looking at the changed flag. A missing file has size 0 here, and
// after OK it has the full 19200 bytes, which is 384 for each of the 50 entries, even though every
// entry is empty.
void AddressBookDlgTest::okSavesTheMainBookEvenUnchanged() {
    TempDir dir;
    FakePrompt prompt;
    QCOMPARE(wingtap::AddressBookFileSize(dir / "Address.wtp"), int64_t(0));
    CAddressBookDlg dlg(prompt, BookMode::ChooseMain, dir.path(), "");
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(wingtap::AddressBookFileSize(dir / "Address.wtp"), int64_t(19200));
}

// A file one byte short of 19200 is not read in part. The dialog starts with an empty book and
// says nothing, and OK then replaces the file with one of the right size.
void AddressBookDlgTest::okCreatesANewGroupBook() {
    TempDir dir;
    dir.Write("@新規.wtp", std::string(19199, 'x'));  // wrong size: opens empty
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditGroup, dir.path(), "@新規.wtp");
    for (int no = 1; no <= 50; ++no) QVERIFY(wingtap::IsEmptyEntry(dlg.Book()[no - 1]));
    dlg.NameEdit()->setText(QStringLiteral("会員"));
    dlg.AddressEdit()->setText(QStringLiteral("m@example.jp"));
    dlg.NumberEdit()->setText(QStringLiteral("1"));
    dlg.OnRegister();
    dlg.accept();
    const AddressBook saved = ReadBook(dir / "@新規.wtp");
    QCOMPARE(wingtap::AddressBookFileSize(dir / "@新規.wtp"), int64_t(19200));
    QCOMPARE(NameOf(saved, 1), Sjis("会員"));
}

// Entry 7 is empty in the sample, so registering asks nothing either. The single check after
// reject() therefore covers both the registration and the missing save question.
void AddressBookDlgTest::cancelDropsChangesWithoutQuestionOutsideModeZero() {
    for (BookMode mode : {BookMode::EditMain, BookMode::ChooseGroup, BookMode::EditGroup}) {
        TempDir dir;
        const AddressBook original = SampleBook();
        QVERIFY(WriteBook(dir / "Address.wtp", original));
        QVERIFY(WriteBook(dir / "@g.wtp", original));
        FakePrompt prompt;
        CAddressBookDlg dlg(prompt, mode, dir.path(), "@g.wtp");
        dlg.NameEdit()->setText(QStringLiteral("追加"));
        dlg.AddressEdit()->setText(QStringLiteral("add@example.jp"));
        dlg.NumberEdit()->setText(QStringLiteral("7"));
        dlg.OnRegister();
        // Without this check, the silence of reject() could simply mean that nothing had changed.
        QVERIFY(dlg.BookModified());
        dlg.reject();
        QVERIFY(prompt.shown.empty());
        // BookPath() gives the file that belongs to the mode: Address.wtp for the main book and
        // @g.wtp for the two group modes. Both were written with the same content, so one
        // comparison fits all.
        QVERIFY(SameBooks(ReadBook(dlg.BookPath()), original));
    }
}

// 51 and -1 lie just outside 0 to 50 and get the range message; "abc" is no number and gets the
// other one. Each text is tried in a new dialog with its own prompt.
void AddressBookDlgTest::numberOutOfRangeIsRefused() {
    TempDir dir;
    QVERIFY(WriteBook(dir / "Address.wtp", SampleBook()));
    for (const QString& typed : {QStringLiteral("51"), QStringLiteral("-1"), QStringLiteral("abc")}) {
        FakePrompt prompt;
        CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
        // Sets a valid number first, so that the test can tell a kept number from one that was
        // never set.
        dlg.OnCopyRow(0);
        QCOMPARE(dlg.EntryNumber(), 1);
        dlg.NumberEdit()->setText(typed);
        dlg.NameEdit()->setText(QStringLiteral("変更"));
        dlg.OnRegister();
        QCOMPARE(prompt.shown.size(), size_t(1));
        const std::string expected = typed == QStringLiteral("abc") ? platform::IntegerRequiredText()
                                                                    : platform::IntegerRangeText(0, 50);
        QCOMPARE(prompt.shown[0].text, expected);
        // The refused text does not replace the last valid number. Entry 1 must still not receive
        // the typed name, so registering has to stop at the failed check and not go on with the
        // old number.
        QCOMPARE(dlg.EntryNumber(), 1);
        QCOMPARE(NameOf(dlg.Book(), 1), Sjis("山田花子"));
    }
}

void AddressBookDlgTest::spinStaysInRange() {
    TempDir dir;
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    // The arrows are found by the order in which they were created, up before down. value() gives
    // a null pointer when there is no such button, which the check below catches before it is
    // used.
    auto* up = dlg.findChildren<QToolButton*>().value(0);
    auto* down = dlg.findChildren<QToolButton*>().value(1);
    QVERIFY(up && down);
    QCOMPARE(up->arrowType(), Qt::UpArrow);
    // At the lower end the number stays 0 and does not wrap round to 50.
    down->click();
    QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("0"));
    dlg.NumberEdit()->setText(QStringLiteral("49"));
    up->click();
    // The first click goes from 49 to 50, and the second stays there.
    up->click();
    QCOMPARE(dlg.NumberEdit()->text(), QStringLiteral("50"));
}

// Group books are opened by folder and bare file name, so only the last part of the chosen path
// becomes the address: "/elsewhere/folder/@営業.wtp" gives "@営業.wtp". The name edit is left alone.
void AddressBookDlgTest::browseTakesTheFileNameOnly() {
    TempDir dir;
    FakePrompt prompt;
    CAddressBookDlg dlg(prompt, BookMode::EditMain, dir.path(), "");
    dlg.NameEdit()->setText(QStringLiteral("営業部"));
    // Just one answer is queued, so the second OnBrowse() at the end finds none and counts as
    // cancelled.
    prompt.files.push_back(std::string("/elsewhere/folder/@営業.wtp"));
    dlg.OnBrowse();
    QCOMPARE(prompt.fileRequests.size(), size_t(1));
    // The file dialog starts in the folder of the address books.
    QCOMPARE(prompt.fileRequests[0].initialFolder, dir.path());
    QCOMPARE(prompt.fileRequests[0].filter, std::string("グループアドレス帳(@*.wtp)|@*.wtp||"));
    QCOMPARE(prompt.fileRequests[0].defaultExtension, std::string("wtp"));
    QVERIFY(prompt.fileRequests[0].mustExist);
    QCOMPARE(dlg.AddressEdit()->text(), QStringLiteral("@営業.wtp"));
    QCOMPARE(dlg.NameEdit()->text(), QStringLiteral("営業部"));
    // Cancelled: unchanged.
    dlg.OnBrowse();
    QCOMPARE(dlg.AddressEdit()->text(), QStringLiteral("@営業.wtp"));
}

void AddressBookDlgTest::everyTextFits() {
    TempDir dir;
    FakePrompt prompt;
    // One choosing and one editing mode are enough to cover both sets of button texts and both
    // kinds of caption.
    for (BookMode mode : {BookMode::ChooseMain, BookMode::EditGroup}) {
        CAddressBookDlg dlg(prompt, mode, dir.path(), "@g.wtp");
        const QStringList clipped = platform::ControlsWithClippedText(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        // A control with a font of its own could need more room than the layout gives it, so each
        // direct child has to use the dialog's font.
        for (const QWidget* w : dlg.findChildren<const QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QCOMPARE(w->font(), dlg.font());
        }
    }
}

// The class carries Q_OBJECT in a .cpp file, so the moc output has to be included below, after the
// full declaration.
QTEST_MAIN(AddressBookDlgTest)
#include "wingtap_address_book_dlg_test.moc"
