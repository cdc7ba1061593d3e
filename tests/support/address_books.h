// Address books of the tests: a book from (name, address) pairs and its file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "wingtap/store/address_book.h"

namespace testsupport {

// A book whose first entries are these (Shift-JIS names, addresses), the rest
// empty.
inline wingtap::AddressBook BookOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    wingtap::AddressBook b;
    wingtap::ClearAddressBook(b);
    for (size_t i = 0; i < entries.size() && i < b.size(); ++i) {
        common::SetFieldText(b[i].name, entries[i].first);
        common::SetFieldText(b[i].address, entries[i].second);
    }
    return b;
}

// Members m1@example.jp, m2@example.jp, ... named by name(i) for i from 1.
template <class NameOf>
std::vector<std::pair<std::string, std::string>> Members(int count, NameOf name) {
    std::vector<std::pair<std::string, std::string>> m;
    for (int i = 1; i <= count; ++i) m.emplace_back(name(i), "m" + std::to_string(i) + "@example.jp");
    return m;
}

// Writes the book's file; false when it cannot.
inline bool WriteBook(const std::string& path, const wingtap::AddressBook& b) {
    common::FileError err;
    return wingtap::SaveAddressBook(path, b, &err);
}

// The book of the file as the program loads it (empty when there is none).
inline wingtap::AddressBook ReadBook(const std::string& path) {
    wingtap::AddressBook b;
    wingtap::ClearAddressBook(b);
    wingtap::LoadAddressBook(path, b);
    return b;
}

}  // namespace testsupport
