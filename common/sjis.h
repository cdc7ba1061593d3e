// Shift-JIS (code page 932): the one home of the program's Shift-JIS helpers.
// Conversion to and from UTF-8 goes through glibc iconv; the byte-level helpers
// (lead-byte test, safe cut, case-insensitive compare) work on the raw bytes of
// the stored text fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// --- bytes -----------------------------------------------------------------

// First byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The largest prefix of at most maxBytes bytes that does not end in the middle
// of a double-byte character (a lead byte without its second byte at the very
// end of the text is left out too).
inline size_t SjisFitLength(std::string_view sjis, size_t maxBytes) {
    size_t i = 0;
    while (i < sjis.size()) {
        const size_t len = IsSjisLeadByte(static_cast<unsigned char>(sjis[i])) ? 2 : 1;
        if (i + len > maxBytes || i + len > sjis.size()) break;
        i += len;
    }
    return i;
}

// Equality without regard to the case of ASCII letters. A double-byte
// character is compared as a unit: its second byte, which may look like an
// ASCII letter, is never case-folded.
bool SjisEqualsNoCase(std::string_view a, std::string_view b);

// --- conversions -----------------------------------------------------------

struct SjisResult {
    bool ok = false;
    std::string text;     // converted text (as far as it went when !ok)
    std::string badChar;  // the first character that could not be converted (source encoding)
    std::string error;    // Japanese message for the user when !ok
};

// UTF-8 -> Shift-JIS. Fails on a character that CP932 cannot hold, naming it.
SjisResult Utf8ToSjis(std::string_view utf8);
// Shift-JIS -> UTF-8. Fails on a byte sequence that is not CP932.
SjisResult SjisToUtf8(std::string_view sjis);

// Lossy forms for display: an undecodable byte becomes U+FFFD / '?'.
std::string SjisToUtf8Lossy(std::string_view sjis);
std::string Utf8ToSjisLossy(std::string_view utf8);

}  // namespace common
