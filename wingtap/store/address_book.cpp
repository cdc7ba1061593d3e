/*
 * A book file is the raw memory of the entry array, with no header or checksum, so the layout of
 * AddressEntry is the file format. Loading clears the caller's book first and fills it only after
 * the size checks pass; saving tidies and writes a copy. The entry tests look at first characters
 * only.
 */
#include "wingtap/store/address_book.h"

#include <cstring>

#include "common/fixed_text.h"

namespace wingtap {

bool IsEmptyEntry(const AddressEntry& e) { return e.name[0] == '\0' && e.address[0] == '\0'; }

bool IsGroupEntry(const AddressEntry& e) { return e.address[0] == '@'; }

bool EndsMemberList(const AddressEntry& e) { return e.name[0] == '/'; }

// Does not look for the "/" that ends a list: a member named "/x" with an address passes, so a
// walk through a group has to ask EndsMemberList first.
bool IsSendableMember(const AddressEntry& e) {
    return e.name[0] != '\0' && e.address[0] != '\0' && !IsGroupEntry(e);
}

bool IsBookFileNameInFolder(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

int64_t AddressBookFileSize(const std::string& path) { return common::FileSize(path); }

void ClearAddressBook(AddressBook& book) { std::memset(book.data(), 0, sizeof(AddressBook)); }

bool LoadAddressBook(const std::string& path, AddressBook& book) {
    ClearAddressBook(book);
    if (AddressBookFileSize(path) != kAddressBookSize) return false;
    std::string bytes;
    // The size is checked again on the bytes really read, because the file can change after the
    // first query and the memcpy below takes a fixed length.
    if (!common::ReadFileBytes(path, bytes, nullptr) || bytes.size() != sizeof(AddressBook)) return false;
    std::memcpy(book.data(), bytes.data(), sizeof(AddressBook));
    // A damaged field without a terminator still ends inside its array.
    for (auto& e : book) {
        e.name[sizeof e.name - 1] = '\0';
        e.address[sizeof e.address - 1] = '\0';
    }
    return true;
}

bool SaveAddressBook(const std::string& path, const AddressBook& book, common::FileError* err) {
    AddressBook tidy = book;
    for (auto& e : tidy) {
        common::TidyField(e.name);
        common::TidyField(e.address);
    }
    std::string bytes(reinterpret_cast<const char*>(tidy.data()), sizeof(AddressBook));
    return common::AtomicWriteFile(path, bytes, err);
}

}  // namespace wingtap
