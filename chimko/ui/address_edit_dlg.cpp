/*
 * Edits one address-book file in a modal dialog, working on a copy held in book_ from the first
 * showing until OK saves it. Typed text moves in two steps: ReadFields takes it from the edits
 * into the Shift-JIS members name and address, and OnRegister puts those into a numbered entry.
 * OnCopyRow goes the other way, from an entry to the members and through ShowFields to the edits.
 * OnCopyRow, OnRegister and accept start with ReadFields and stop if it fails. Code that sets the
 * edits must also refresh shownName_ and shownAddress_, because ReadFields compares against them.
 */
#include "chimko/ui/address_edit_dlg.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "chimko/ui/dialog_font.h"
#include "chimko/ui/spin_buttons.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/prompt.h"
#include "platform/qt/address_list.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

// The "\r\n" line ends are turned into "\n" by OnInitDialog before the edit gets the text.
const char kAddressEditHelpText[] =
    "※新規登録\r\n未使用のNo(1～50)で氏名/メールアドレスを記入して「登録」するとリストに反映";
const char kAddressEditNoEntryText[] = "No.0 には登録できません";

namespace {

using wingtap::AddressEntry;
using wingtap::kAddressEntryCount;

constexpr char kCaption[] = "Wingtap アドレス帳";

}  // namespace

CAddressEditDlg::CAddressEditDlg(platform::IPrompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompt_(prompt) {
    setWindowTitle(QString::fromUtf8(kCaption));
    CreateControls();
}

void CAddressEditDlg::CreateControls() {
    platform::DialogTemplate t(this, ChimkoDialogFont(), 262, 203);

    // Lowered because the controls over its area are its siblings, not its children; the box must
    // stay beneath them.
    t.Place(new QGroupBox(QStringLiteral("編集領域 - 選択された氏名・アドレス"), this), 7, 4, 180, 66)
        ->lower();
    t.Place(new QLabel(QStringLiteral("氏名"), this), 14, 18, 20, 8);
    nameEdit_ = t.Place(new QLineEdit(this), 36, 16, 104, 12);
    nameEdit_->setObjectName(QStringLiteral("1104"));
    auto* clear = t.Place(new QPushButton(QStringLiteral("クリア"), this), 144, 15, 36, 14);
    clear->setObjectName(QStringLiteral("1103"));
    // Push buttons in a dialog are auto-default unless told otherwise; switched off here so that
    // Enter goes to the OK button even while this one has the focus.
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &CAddressEditDlg::OnClear);
    t.Place(new QLabel(QStringLiteral("メールアドレス"), this), 14, 33, 60, 8);
    addressEdit_ = t.Place(new QLineEdit(this), 76, 31, 104, 12);
    addressEdit_->setObjectName(QStringLiteral("1097"));

    auto* copy = t.Place(new QPushButton(QStringLiteral("↑宛先・選択"), this), 14, 50, 58, 14);
    copy->setObjectName(QStringLiteral("1098"));
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &CAddressEditDlg::OnCopySelected);
    t.Place(new QLabel(QStringLiteral("No"), this), 76, 53, 12, 8);
    numberEdit_ = t.Place(new QLineEdit(this), 89, 51, 18, 12);
    numberEdit_->setObjectName(QStringLiteral("1099"));
    // The arrows run from 0, although entries start at 1: 0 stands for "no entry", which OnCopyRow
    // sets when no row is given and OnRegister refuses.
    t.Place(new CSpinButtons(numberEdit_, 0, kAddressEntryCount, this), 107, 51, 9, 12)
        ->setObjectName(QStringLiteral("1102"));
    auto* reg = t.Place(new QPushButton(QStringLiteral("↓登録（書戻し）"), this), 119, 50, 61, 14);
    reg->setObjectName(QStringLiteral("1100"));
    reg->setAutoDefault(false);
    connect(reg, &QPushButton::clicked, this, &CAddressEditDlg::OnRegister);

    list_ = platform::PlaceAddressList(t, this, 7, 74, 180, 116);
    list_->setObjectName(QStringLiteral("1105"));
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnCopyRow(item ? list_->indexOfTopLevelItem(item) : -1); });
    t.Place(new QLabel(QStringLiteral("※ダブルクリックで選択可"), this), 7, 193, 110, 8);

    ok_ = t.Place(new QPushButton(QStringLiteral("選択・書込終了"), this), 192, 7, 63, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CAddressEditDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 192, 25, 63, 14);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    help_ = t.Place(new QPlainTextEdit(this), 192, 45, 63, 145);
    help_->setObjectName(QStringLiteral("1101"));
    help_->setReadOnly(true);

    // These limits count characters, while the fields are limited in bytes: 100 kanji fit the name
    // edit but take 200 bytes in Shift-JIS, over the 127 allowed. ReadFields therefore passes the
    // byte limits again.
    nameEdit_->setMaxLength(static_cast<int>(kNameMaxBytes));
    addressEdit_->setMaxLength(static_cast<int>(kAddressMaxBytes));

    // A font whose line is taller than the template's gets room for its texts.
    t.FitToText();
}

// Filled before the base class shows the window; the flag keeps a later showing from reloading the
// book over registered entries.
void CAddressEditDlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

void CAddressEditDlg::OnInitDialog() {
    initialised_ = true;
    help_->setPlainText(
        QString::fromUtf8(kAddressEditHelpText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    wingtap::ClearAddressBook(book_);
    // The path is read here, so bookFolder and bookFileName must be set before the dialog is
    // shown.
    wingtap::LoadAddressBook(BookPath(), book_);
    FillList();
    ShowFields();
}

// Rows are added in book order, and OnCopyRow uses a row's index as the entry's index, so the list
// must not be sorted or filtered. Index 4 is labelled "05". Rebuilding also drops the selection.
void CAddressEditDlg::FillList() {
    list_->clear();
    for (int i = 0; i < kAddressEntryCount; ++i) {
        const AddressEntry& e = book_[static_cast<size_t>(i)];
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::asprintf("%02d", i + 1));
        item->setText(1, platform::QStringFromSjis(common::FieldText(e.name)));
        item->setText(2, platform::QStringFromSjis(common::FieldText(e.address)));
    }
}

bool CAddressEditDlg::ReadFields() {
    // Into copies: a failed check leaves the fields as they were. An edit that
    // still shows its field keeps the field's bytes.
    platform::DialogExchange dx(prompt_);
    std::string newName = name;
    std::string newAddress = address;
    int number = entryNumber;
    // Converting to Unicode and back need not give the same Shift-JIS bytes, so only edited text
    // is converted.
    if (nameEdit_->text() != shownName_) dx.SjisText(nameEdit_, newName, kNameMaxBytes);
    if (addressEdit_->text() != shownAddress_) dx.SjisText(addressEdit_, newAddress, kAddressMaxBytes);
    // The number is read without a range check; OnRegister tests it against 1 to 50 before
    // indexing the book.
    dx.Int(numberEdit_, number);
    if (!dx.Ok()) return false;
    name = std::move(newName);
    address = std::move(newAddress);
    entryNumber = number;
    return true;
}

void CAddressEditDlg::ShowFields() {
    nameEdit_->setText(platform::QStringFromSjis(name));
    addressEdit_->setText(platform::QStringFromSjis(address));
    numberEdit_->setText(QString::number(entryNumber));
    // Read back from the edit rather than from the member, since the edit may have cut the text to
    // its maximum length; a cut text must not count as a change by the user.
    shownName_ = nameEdit_->text();
    shownAddress_ = addressEdit_->text();
}

// The number and the book stay as they are, so registering right after this blanks the entry with
// that number.
void CAddressEditDlg::OnClear() {
    name.clear();
    address.clear();
    nameEdit_->clear();
    addressEdit_->clear();
    shownName_.clear();
    shownAddress_.clear();
}

void CAddressEditDlg::OnCopySelected() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    OnCopyRow(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first()));
}

// Row 4 gives entry number 5 and reads book_[4]. Row -1 gives 0, which keeps the name and address
// just read and shows the number 0.
void CAddressEditDlg::OnCopyRow(int row) {
    if (!ReadFields()) return;
    entryNumber = row + 1;
    if (entryNumber >= 1 && entryNumber <= kAddressEntryCount) {
        const AddressEntry& e = book_[static_cast<size_t>(entryNumber - 1)];
        name = std::string(common::FieldText(e.name));
        address = std::string(common::FieldText(e.address));
    } else {
        entryNumber = 0;
    }
    ShowFields();
}

void CAddressEditDlg::OnRegister() {
    if (!ReadFields()) return;
    if (entryNumber < 1 || entryNumber > kAddressEntryCount) {
        prompt_.Show(kAddressEditNoEntryText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        ShowFields();
        return;
    }
    // Changes the copy in memory only; the file is untouched until accept.
    AddressEntry& e = book_[static_cast<size_t>(entryNumber - 1)];
    common::SetFieldText(e.name, name);
    common::SetFieldText(e.address, address);
    FillList();
    ShowFields();
}

// Text typed but not registered goes back to the caller through name and address without entering
// the book.
void CAddressEditDlg::accept() {
    // The fields are checked before the book is written; a book that cannot
    // be written is reported and the dialog stays open with its contents.
    if (!ReadFields()) return;
    common::FileError err;
    if (!wingtap::SaveAddressBook(BookPath(), book_, &err)) {
        prompt_.Show(common::FileErrorMessage(err), platform::PromptButtons::Ok, platform::PromptIcon::Error);
        return;
    }
    QDialog::accept();
}

bool CAddressEditDlg::Edit(QWidget* parent, platform::IPrompt& prompt, const std::string& bookFolder,
                           const std::string& bookFileName, std::string& name, std::string& address) {
    // The members are set before exec(), because showing the dialog loads the book from the path
    // and fills the edits from them.
    CAddressEditDlg dlg(prompt, parent);
    dlg.bookFolder = bookFolder;
    dlg.bookFileName = bookFileName;
    dlg.name = name;
    dlg.address = address;
    if (dlg.exec() != QDialog::Accepted) return false;
    name = dlg.name;
    address = dlg.address;
    return true;
}

}  // namespace chimko
