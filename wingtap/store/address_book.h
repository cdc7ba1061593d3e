// Address books: fixed files of 50 numbered entries in the mail sender's
// folder. The main book is "Address.wtp"; group books are "@<name>.wtp" and
// hold persons only. Chimko's address-book editor uses this code too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_util.h"

namespace wingtap {

// One entry: a person (name and mail address) or, in the main book, a group
// (group name and the group book's file name beginning with "@").
struct AddressEntry {
    char name[128];     // Shift-JIS, zero-terminated
    char address[256];  // Shift-JIS, zero-terminated
};

static_assert(sizeof(AddressEntry) == 384);
static_assert(offsetof(AddressEntry, name) == 0);
static_assert(offsetof(AddressEntry, address) == 128);

inline constexpr int kAddressEntryCount = 50;
inline constexpr int64_t kAddressBookSize = 19200;
inline constexpr char kMainAddressBookName[] = "Address.wtp";
// The filter of every chooser of a group book ("@<name>.wtp"), in the
// "label|patterns|...||" form of the file-chooser request.
inline constexpr char kGroupBookFilter[] = "グループアドレス帳(@*.wtp)|@*.wtp||";

// Entry No. k (1..50) is at index k - 1.
using AddressBook = std::array<AddressEntry, kAddressEntryCount>;
static_assert(sizeof(AddressBook) == kAddressBookSize);

// Both the name and the address are empty.
bool IsEmptyEntry(const AddressEntry& e);
// The address begins with "@": the entry names a group book.
bool IsGroupEntry(const AddressEntry& e);
// The name begins with "/": in a group send this entry and all after it are not sent.
bool EndsMemberList(const AddressEntry& e);
// A group member that is sent to: name and address set, address not a group.
bool IsSendableMember(const AddressEntry& e);

// The book's file name (Shift-JIS, without a folder) names a file of the
// book folder itself: not empty, no "/", and not "." or ".." (the folder and
// its parent). Any other name is taken as it stands, dots included ("@a..b.wtp").
// "/" is never the second byte of a double-byte character.
bool IsBookFileNameInFolder(std::string_view name);

// Size of a book file in bytes; 0 when it is missing.
int64_t AddressBookFileSize(const std::string& path);

// Loads the 50 entries. Only a file of exactly 19200 bytes is read; any other
// size, a missing file or a read error gives 50 empty entries (no message).
// Returns true when the file was read.
bool LoadAddressBook(const std::string& path, AddressBook& book);

// Writes the 19200 bytes of the 50 entries (the bytes after each terminator as
// zeros), replacing the file atomically. On failure returns false and fills err;
// the entries in memory are untouched.
bool SaveAddressBook(const std::string& path, const AddressBook& book, common::FileError* err);

// Clears all 50 entries.
void ClearAddressBook(AddressBook& book);

}  // namespace wingtap
