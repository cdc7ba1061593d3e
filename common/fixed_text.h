// Fixed-size Shift-JIS text fields of the stored records: the text always ends
// with a zero inside the array, so a field of N bytes holds at most N-1 bytes.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "common/sjis.h"

namespace common {

// The text of a field: the bytes up to the first zero (or N-1 bytes if a damaged
// field has no terminator).
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N - 1));
}

// Stores text into a field, cut to N-1 bytes at a character boundary; every byte
// after the terminator is zeroed. Returns false if the text had to be cut.
template <size_t N>
bool SetFieldText(char (&field)[N], std::string_view sjis) {
    size_t len = SjisFitLength(sjis, N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, sjis.data(), len);
    return len == sjis.size();
}

// Copies a zero-terminated string between fields (the bytes after the
// terminator are not copied; they are zeroed).
template <size_t N, size_t M>
void CopyFieldText(char (&to)[N], const char (&from)[M]) {
    SetFieldText(to, FieldText(from));
}

// Zeroes the bytes after the terminator, so that a record written to a file
// carries no stale bytes; also enforces the terminator in the last byte.
template <size_t N>
void TidyField(char (&field)[N]) {
    size_t len = strnlen(field, N - 1);
    std::memset(field + len, 0, N - len);
}

}  // namespace common
