/*
 * Derives the scramble key from a text set by the build and uses it to turn the sender record into
 * its file image and back. Both directions run the same XOR, so a file can be read only with the
 * key it was written with. The image has no magic or version: a true result on reading says that
 * the length was right, not that the key matched.
 */
#include "wingtap/store/sender_settings.h"

#include <cstring>

#include "common/fixed_text.h"
#include "common/record_io.h"

#ifndef WINGTAP_SCRAMBLE_KEY_SOURCE
#error "WINGTAP_SCRAMBLE_KEY_SOURCE must be set by the build"
#endif

namespace wingtap {

namespace {

// Value of an upper-case hexadecimal digit, -1 for any other character.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string_view ScrambleKeySource() { return WINGTAP_SCRAMBLE_KEY_SOURCE; }

ScrambleKey BuildScrambleKey(std::string_view source) {
    ScrambleKey key{};
    for (size_t j = 0; j < key.size(); ++j) {
        // A digit without a partner is ignored: a source of 5 digits sets key bytes 0 and 1 only.
        if (2 * j + 1 >= source.size()) break;
        const int hi = HexDigitValue(source[2 * j]);
        const int lo = HexDigitValue(source[2 * j + 1]);
        if (hi < 0 || lo < 0) break;
        const int jj = static_cast<int>(j);
        // The remainder of a negative number is negative in C++, hence the added 16. For pair 1 =
        // "05", the high part is 0 - 1 = -1, which becomes 15, and the low part is 5 - 1 = 4,
        // giving 0xF4.
        const int h = ((hi - jj) % 16 + 16) % 16;
        const int l = ((lo - jj) % 16 + 16) % 16;
        key[j] = static_cast<unsigned char>((h << 4) | l);
    }
    return key;
}

// The key index starts at 0 on each call, so a piece of a file can be undone alone only if it
// begins at a multiple of 16.
void ScrambleBytes(std::string& data, const ScrambleKey& key) {
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ key[i % key.size()]);
    }
}

std::string SenderSettingsToFileBytes(const SenderSettings& s, const ScrambleKey& key) {
    // The bytes after each terminator are written as zeros, so no stale text
    // (an old, longer password) survives in the file.
    SenderSettings tidy = s;
    common::TidyField(tidy.senderName);
    common::TidyField(tidy.senderAddress);
    common::TidyField(tidy.smtpServer);
    common::TidyField(tidy.pop3Server);
    common::TidyField(tidy.loginName);
    common::TidyField(tidy.password);
    std::string bytes = common::RecordBytes(tidy);
    std::memset(&tidy, 0, sizeof tidy);
    ScrambleBytes(bytes, key);
    return bytes;
}

bool SenderSettingsFromFileBytes(SenderSettings& s, std::string_view fileBytes, const ScrambleKey& key) {
    // Comes before s is touched, so a refused file leaves the caller's record as it was.
    if (fileBytes.size() != kSenderSettingsSize) return false;
    std::string bytes(fileBytes);
    ScrambleBytes(bytes, key);
    common::RecordFromBytes(s, bytes.data());
    std::memset(bytes.data(), 0, bytes.size());
    return true;
}

}  // namespace wingtap
