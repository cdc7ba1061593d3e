// CAddressEditDlg: Chimko's address-book editor (dialog 140, caption
// "Wingtap アドレス帳"). It works directly on one of the mail sender's book
// files: it lists the
// 50 entries, copies an entry into the name and address fields, stores the
// fields back under a number, and writes the whole book on OK (changed or
// not, so OK also creates a book that was missing). Cancel drops every change.
//
// Use: set bookFolder, bookFileName and the name and address fields, exec();
// on Accepted the fields hold what the user chose or typed.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "wingtap/store/address_book.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace platform {
class IPrompt;
}

namespace chimko {

// The fixed texts of the editor (UTF-8).
extern const char kAddressEditHelpText[];
extern const char kAddressEditNoEntryText[];  // "No.0 には登録できません"

class CAddressEditDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t kNameMaxBytes = sizeof(wingtap::AddressEntry::name) - 1;        // 127
    static constexpr size_t kAddressMaxBytes = sizeof(wingtap::AddressEntry::address) - 1;  // 255

    explicit CAddressEditDlg(platform::IPrompt& prompt, QWidget* parent = nullptr);

    // --- set by the caller ---
    std::string bookFolder;    // file-system path ending with '/'
    std::string bookFileName;  // "Address.wtp" or a group book's file name
    // The fields (Shift-JIS): preset by the caller, what OK leaves in them.
    std::string name;
    std::string address;
    int entryNumber = 0;

    std::string BookPath() const { return bookFolder + bookFileName; }
    const wingtap::AddressBook& Book() const { return book_; }

    // The start: loads the book (a missing or wrong-sized file gives an empty
    // book) and fills the list and the fields. Runs once, when the dialog is
    // first shown.
    void OnInitDialog();

    // The buttons.
    void OnClear();           // "クリア": empty name and address
    void OnCopySelected();    // "↑宛先・選択": the selected row into the fields
    void OnCopyRow(int row);  // a double click on row (0-based; -1: none)
    void OnRegister();        // "↓登録（書戻し）": the fields into entry entryNumber
    // OK: the fields with their checks, then the book written; stays open
    // when a check fails or the book cannot be written.
    void accept() override;

    // Runs the editor modally on a book with preset fields: true and the
    // fields replaced on OK, false and nothing changed otherwise.
    static bool Edit(QWidget* parent, platform::IPrompt& prompt, const std::string& bookFolder,
                     const std::string& bookFileName, std::string& name, std::string& address);

    // Controls, for the tests.
    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* AddressEdit() const { return addressEdit_; }
    QLineEdit* NumberEdit() const { return numberEdit_; }
    QTreeWidget* List() const { return list_; }
    QPlainTextEdit* HelpEdit() const { return help_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void FillList();
    // The fields from the edits, with their checks; false (a message shown,
    // the edit focused) when one fails, the fields then unchanged.
    bool ReadFields();
    void ShowFields();

    platform::IPrompt& prompt_;
    bool initialised_ = false;
    wingtap::AddressBook book_{};
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* numberEdit_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPlainTextEdit* help_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    // What the edits showed: an edit that still shows it keeps its field's bytes.
    QString shownName_, shownAddress_;
};

}  // namespace chimko
