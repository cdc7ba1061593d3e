// CAddressBookDlg: Wingtap's one dialog for address books (dialog 132). It
// lists the 50 entries of one book, copies an entry into the name and address
// edits, and stores the edits back under a number. Four modes:
//
//   0  choose from the main book   ("Address.wtp"; OK is "宛先決定")
//   1  edit the main book          (OK is "保存終了", Cancel "キャンセル")
//   10 choose from a group book    (bookFileName set by the caller)
//   11 edit a group book           (refuses to store an "@" address)
//
// OK saves the whole book (whatever the mode, changed or not) and closes.
// Cancel drops the changes; only in mode 0 does it first ask whether to save
// them when something was registered.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "wingtap/store/address_book.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class IPrompt;
}

namespace wingtap {

enum class BookMode : int { ChooseMain = 0, EditMain = 1, ChooseGroup = 10, EditGroup = 11 };

// The fixed texts of the dialog.
extern const char kAddressBookHelpText[];
extern const char kNoEntryZeroText[];      // "登録No.0 には登録できません"
extern const char kGroupInGroupText[];     // a group book cannot hold a group
extern const char kOverwriteQuestion[];    // "No. %02d へ上書き..." (printf form)
extern const char kSaveChangesQuestion[];  // mode 0, Cancel after a registration

class CAddressBookDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t kNameMaxBytes = sizeof(AddressEntry::name) - 1;        // 127
    static constexpr size_t kAddressMaxBytes = sizeof(AddressEntry::address) - 1;  // 255

    // bookFolder: filesystem path ending in "/" (the data folder).
    // bookFileName: the group book's file name in modes 10 and 11 (ignored in
    // modes 0 and 1, which use "Address.wtp"). name and address preset the
    // edits (Shift-JIS). The book is loaded here.
    CAddressBookDlg(platform::IPrompt& prompt, BookMode mode, std::string bookFolder,
                    std::string bookFileName, const std::string& name = {}, const std::string& address = {},
                    QWidget* parent = nullptr);

    BookMode Mode() const { return mode_; }
    std::string BookPath() const { return bookFolder_ + bookFileName_; }
    const AddressBook& Book() const { return book_; }
    bool BookModified() const { return bookModified_; }
    int EntryNumber() const { return entryNumber_; }

    // The edits' values after the last successful read (Shift-JIS).
    const std::string& Name() const { return name_; }
    const std::string& Address() const { return address_; }

    // Controls, for the tests.
    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* AddressEdit() const { return addressEdit_; }
    QLineEdit* NumberEdit() const { return numberEdit_; }
    QTreeWidget* List() const { return list_; }
    QPlainTextEdit* HelpEdit() const { return help_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // The buttons.
    void OnClear();           // 1023: empty both edits
    void OnBrowse();          // 1036: group book chooser, file name into the address edit
    void OnCopySelected();    // 1024: the selected row into the edits
    void OnCopyRow(int row);  // a double click on row (0-based; -1: none)
    void OnRegister();        // 1027: store the edits under the number

    void accept() override;
    void done(int result) override;

private:
    void CreateControls();
    void FillList();
    bool ReadFields();
    void ShowFields();
    bool SaveBook();
    void Step(int delta);

    platform::IPrompt& prompt_;
    BookMode mode_;
    std::string bookFolder_;
    std::string bookFileName_;
    AddressBook book_{};
    bool bookModified_ = false;
    int entryNumber_ = 0;
    std::string name_, address_;

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* numberEdit_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPlainTextEdit* help_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace wingtap
