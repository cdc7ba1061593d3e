/*
 * Shows one address book of 50 numbered entries for editing, and in the choosing modes also lets
 * the user pick a recipient from it. The constructor loads the book file into book_; the list
 * shows that record, and the edit fields show name_, address_ and entryNumber_. Handlers that need
 * the typed values call ReadFields first, change the members, and then call ShowFields to put them
 * back on screen. Registered entries stay in memory until SaveBook writes them, from accept or, in
 * one mode, after the question that follows a cancel.
 */
#include "wingtap/ui/address_book_dlg.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "platform/prompt.h"
#include "platform/qt/address_list.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"
#include "wingtap/ui/ui_text.h"

namespace wingtap {

const char kAddressBookHelpText[] =
    "※新規登録\r\n未使用のNo(1～50)で氏名/メールアドレスを記入して「登録」するとリストに反映します。"
    "\r\n\r\n※注意\r\n「グループ名」の登録は「メインアドレス帳」の中でのみ登録可能です。"
    "\r\n「グループアドレス帳」のファイル名の最初の文字は「@」に決められています。";
const char kNoEntryZeroText[] = "登録No.0 には登録できません";
const char kGroupInGroupText[] = "「グループアドレス帳」に「グループアドレス帳」を登録することは禁止してます";
const char kOverwriteQuestion[] = "No. %02d へ上書きしようとしています。よろしいでしょうか？";
const char kSaveChangesQuestion[] = "アドレス帳が更新されています。ディスクに保存しますか？";

namespace {

constexpr int kMaxEntryNumber = kAddressEntryCount;  // 50

bool IsChooseMode(BookMode m) { return m == BookMode::ChooseMain || m == BookMode::ChooseGroup; }
bool IsMainBook(BookMode m) { return m == BookMode::ChooseMain || m == BookMode::EditMain; }

}  // namespace

// The name and address passed in are taken over in the choosing modes alone; the editing modes
// ignore them.
CAddressBookDlg::CAddressBookDlg(platform::IPrompt& prompt, BookMode mode, std::string bookFolder,
                                 std::string bookFileName, const std::string& name,
                                 const std::string& address, QWidget* parent)
    : QDialog(parent),
      prompt_(prompt),
      mode_(mode),
      bookFolder_(std::move(bookFolder)),
      bookFileName_(std::move(bookFileName)) {
    CreateControls();
    if (IsChooseMode(mode_)) {
        name_ = name;
        address_ = address;
    }
    help_->setPlainText(
        QString::fromUtf8(kAddressBookHelpText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (!IsChooseMode(mode_)) {
        ok_->setText(QStringLiteral("保存終了"));
        cancel_->setText(QStringLiteral("キャンセル"));
    }
    // Set before the load and the title, so the main book goes by its fixed name whatever the
    // caller passed.
    if (IsMainBook(mode_)) bookFileName_ = kMainAddressBookName;
    ClearAddressBook(book_);
    LoadAddressBook(BookPath(), book_);
    FillList();
    setWindowTitle(QString::fromUtf8(IsMainBook(mode_) ? "Wingtap メイン・アドレス帳 - "
                                                       : "Wingtap グループ・アドレス帳 - ") +
                   QString::fromStdString(bookFileName_));
    ShowFields();
}

// Each control is placed by x, y, width and height in the units of the 263 by 239 template. This
// must run before the rest of the constructor, which sets texts on the widgets made here.
void CAddressBookDlg::CreateControls() {
    platform::DialogTemplate t(this, platform::TemplateDialogFont(), 263, 239);

    auto* box =
        t.Place(new QGroupBox(QStringLiteral("宛先に選択された氏名・アドレス（編集も可能です）"), this), 7, 4,
                249, 66);
    // The fields inside the frame are siblings of the group box and not its children, so it goes
    // to the bottom of the stack to keep from covering them.
    box->lower();
    t.Place(new QLabel(QStringLiteral("氏名 or グループ名"), this), 14, 18, 72, 8);
    nameEdit_ = t.Place(new QLineEdit(this), 88, 16, 118, 12);
    nameEdit_->setObjectName(QStringLiteral("name"));
    auto* clear = t.Place(new QPushButton(QStringLiteral("クリア"), this), 212, 15, 38, 14);
    connect(clear, &QPushButton::clicked, this, &CAddressBookDlg::OnClear);
    t.Place(new QLabel(QStringLiteral("メールアドレス or グループアドレス帳名 "), this), 14, 34, 190, 8);
    addressEdit_ = t.Place(new QLineEdit(this), 14, 45, 192, 12);
    addressEdit_->setObjectName(QStringLiteral("address"));
    auto* browse = t.Place(new QPushButton(QStringLiteral("参照"), this), 212, 44, 38, 14);
    connect(browse, &QPushButton::clicked, this, &CAddressBookDlg::OnBrowse);

    auto* copy = t.Place(new QPushButton(QStringLiteral("↑宛先・選択"), this), 7, 75, 62, 14);
    connect(copy, &QPushButton::clicked, this, &CAddressBookDlg::OnCopySelected);
    t.Place(new QLabel(QStringLiteral("登録No"), this), 78, 78, 28, 8);
    numberEdit_ = t.Place(new QLineEdit(this), 107, 76, 24, 12);
    numberEdit_->setObjectName(QStringLiteral("entryNumber"));
    // The two arrows form one spin control against the number field: the field ends at x 107 + 24
    // = 131, and 6 + 6 units of height match its 12.
    up_ = t.Place(new QToolButton(this), 131, 76, 9, 6);
    down_ = t.Place(new QToolButton(this), 131, 82, 9, 6);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    auto* reg = t.Place(new QPushButton(QStringLiteral("↓登録（書戻し）"), this), 146, 75, 70, 14);
    connect(reg, &QPushButton::clicked, this, &CAddressBookDlg::OnRegister);

    list_ = platform::PlaceAddressList(t, this, 7, 94, 186, 128);
    list_->setObjectName(QStringLiteral("list"));
    // No label stands beside the list or the help text: they are named here.
    list_->setAccessibleName(IsMainBook(mode_) ? QStringLiteral("メイン・アドレス帳")
                                               : QStringLiteral("グループ・アドレス帳"));
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnCopyRow(item ? list_->indexOfTopLevelItem(item) : -1); });
    t.Place(new QLabel(QStringLiteral("※ダブルクリックで選択可"), this), 7, 225, 110, 8);

    ok_ = t.Place(new QPushButton(QStringLiteral("宛先決定"), this), 199, 94, 57, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CAddressBookDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("宛先ｷｬﾝｾﾙ"), this), 199, 112, 57, 14);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    help_ = t.Place(new QPlainTextEdit(this), 199, 132, 57, 100);
    help_->setObjectName(QStringLiteral("help"));
    help_->setAccessibleName(QStringLiteral("アドレス帳の使い方"));
    help_->setReadOnly(true);
}

// Adds a row for each entry, empty ones included, in book order. OnCopyRow depends on this: row 0
// is shown as 01 and maps to book_[0]. Rebuilding the list also drops the selection.
void CAddressBookDlg::FillList() {
    list_->clear();
    for (int i = 0; i < kAddressEntryCount; ++i) {
        const AddressEntry& e = book_[static_cast<size_t>(i)];
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::asprintf("%02d", i + 1));
        item->setText(1, ShownText(common::FieldText(e.name)));
        item->setText(2, ShownText(common::FieldText(e.address)));
    }
}

// All or nothing: the values go into locals first, and the members change after all three fields
// have passed. On false the callers return without ShowFields, so the refused text stays in place
// for the user to correct. Number 0 passes here and is turned away in OnRegister.
bool CAddressBookDlg::ReadFields() {
    platform::DialogExchange dx(prompt_);
    std::string name, address;
    int number = entryNumber_;
    dx.SjisText(nameEdit_, name, kNameMaxBytes);
    dx.SjisText(addressEdit_, address, kAddressMaxBytes);
    dx.IntInRange(numberEdit_, number, 0, kMaxEntryNumber);
    if (!dx.Ok()) return false;
    name_ = std::move(name);
    address_ = std::move(address);
    entryNumber_ = number;
    return true;
}

void CAddressBookDlg::ShowFields() {
    nameEdit_->setText(ShownText(name_));
    addressEdit_->setText(ShownText(address_));
    numberEdit_->setText(QString::number(entryNumber_));
}

// Works from the number in the field, or from entryNumber_ when the text is not a number. The
// result is held to 0 to 50: up at 50 stays 50, and down from a typed 99 gives 98, which becomes
// 50. entryNumber_ itself changes at the next ReadFields.
void CAddressBookDlg::Step(int delta) {
    const std::optional<int> typed = platform::ParseDialogInt(numberEdit_->text());
    const int now = typed.value_or(entryNumber_);
    numberEdit_->setText(QString::number(std::clamp(now + delta, 0, kMaxEntryNumber)));
}

void CAddressBookDlg::OnClear() {
    nameEdit_->clear();
    addressEdit_->clear();
}

void CAddressBookDlg::OnBrowse() {
    if (!ReadFields()) return;
    platform::FileDialogRequest req;
    req.defaultExtension = "wtp";
    req.filter = kGroupBookFilter;
    req.initialFolder = bookFolder_;
    req.mustExist = true;
    std::optional<std::string> chosen = prompt_.ChooseFile(req);
    // Just the file name is kept, without its folder, and in Shift-JIS like the text that
    // ReadFields collects. A cancelled choice leaves the address unchanged.
    if (chosen) address_ = SjisOfPath(common::FileNameOf(*chosen));
    ShowFields();
}

void CAddressBookDlg::OnCopySelected() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    OnCopyRow(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first()));
}

// Row -1 means no row: the number becomes 0 and the name and address stay as typed. Otherwise row
// 4, for example, becomes entry 5 and is read from book_[4]. The fields must pass their checks
// even though a copy replaces them.
void CAddressBookDlg::OnCopyRow(int row) {
    if (!ReadFields()) return;
    entryNumber_ = row + 1;
    if (entryNumber_ >= 1 && entryNumber_ <= kMaxEntryNumber) {
        const AddressEntry& e = book_[static_cast<size_t>(entryNumber_ - 1)];
        name_ = std::string(common::FieldText(e.name));
        address_ = std::string(common::FieldText(e.address));
    }
    ShowFields();
}

void CAddressBookDlg::OnRegister() {
    if (!ReadFields()) return;
    // A group book may not hold another group book, whose file name starts with '@'. The refusal
    // also clears both text fields; the entry number stays.
    if (mode_ == BookMode::EditGroup && address_.starts_with('@')) {
        prompt_.Show(kGroupInGroupText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        name_.clear();
        address_.clear();
        ShowFields();
        return;
    }
    if (entryNumber_ < 1 || entryNumber_ > kMaxEntryNumber) {
        prompt_.Show(kNoEntryZeroText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        ShowFields();
        return;
    }
    AddressEntry& e = book_[static_cast<size_t>(entryNumber_ - 1)];
    if (!IsEmptyEntry(e)) {
        // The number has at most two digits here, so the filled-in question takes 79 bytes in
        // UTF-8 and fits the buffer.
        char question[160];
        std::snprintf(question, sizeof question, kOverwriteQuestion, entryNumber_);
        if (prompt_.Show(question, platform::PromptButtons::OkCancel, platform::PromptIcon::Question) !=
            platform::PromptAnswer::Ok) {
            // The book is flagged even though nothing changed: a later Cancel
            // in mode 0 offers to save it.
            bookModified_ = true;
            ShowFields();
            return;
        }
    }
    // Empty fields are not refused, so registering them blanks the entry. This changes book_ in
    // memory; the file follows when SaveBook runs.
    common::SetFieldText(e.name, name_);
    common::SetFieldText(e.address, address_);
    FillList();
    bookModified_ = true;
    ShowFields();
}

// bookModified_ survives a failed write, so a later cancel in ChooseMain still asks about saving.
bool CAddressBookDlg::SaveBook() {
    common::FileError err;
    if (!SaveAddressBook(BookPath(), book_, &err)) {
        prompt_.Show(common::FileErrorMessage(err), platform::PromptButtons::Ok, platform::PromptIcon::Error);
        return false;
    }
    bookModified_ = false;
    return true;
}

void CAddressBookDlg::accept() {
    // The edits are checked before the book is written, so a refused value
    // keeps the dialog open with nothing saved yet; a book that cannot be
    // written keeps it open with its contents.
    if (!ReadFields()) return;
    if (!SaveBook()) return;
    QDialog::accept();
}

// Both accept and reject end here. The base call comes first, so the dialog is already closed when
// the question appears. In modes other than ChooseMain, cancelling drops unsaved entries without
// asking.
void CAddressBookDlg::done(int result) {
    QDialog::done(result);
    if (result == QDialog::Accepted || mode_ != BookMode::ChooseMain || !bookModified_) return;
    if (prompt_.Show(kSaveChangesQuestion, platform::PromptButtons::YesNo, platform::PromptIcon::Warning) ==
        platform::PromptAnswer::Yes) {
        // The dialog can no longer be kept open, so the result is not used; a failed write is told
        // by SaveBook's own message.
        SaveBook();
    }
}

}  // namespace wingtap
