// Shift-JIS (code page 932) <-> UTF-8 conversion through glibc iconv.
#pragma once

#include <string>
#include <string_view>

namespace common {

struct Cp932Result {
    bool ok = false;
    std::string text;     // converted text (as far as it went when !ok)
    std::string badChar;  // the first character that could not be converted (source encoding)
    std::string error;    // Japanese message for the user when !ok
};

// UTF-8 -> CP932. Fails on a character that CP932 cannot hold, naming it.
Cp932Result Utf8ToCp932(std::string_view utf8);
// CP932 -> UTF-8. Fails on a byte sequence that is not CP932.
Cp932Result Cp932ToUtf8(std::string_view sjis);

// Lossy forms for display: an undecodable byte becomes U+FFFD / '?'.
std::string SjisToUtf8Lossy(std::string_view sjis);
std::string Utf8ToSjisLossy(std::string_view utf8);

}  // namespace common
