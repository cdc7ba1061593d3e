// Who sends, through which servers, with which POP3 login: the record stored
// whole (scrambled) in the sender settings file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace wingtap {

// Zero-terminated Shift-JIS strings; the bytes after a terminator have no meaning.
struct SenderSettings {
    char senderName[128];     // display name of the From line
    char senderAddress[256];  // MAIL FROM and the From line
    char smtpServer[128];     // host name or address, optionally ":port"
    char pop3Server[128];     // host name or address, optionally ":port"
    char loginName[128];      // POP3 user name
    char password[128];       // POP3 password
};

static_assert(sizeof(SenderSettings) == 896);
static_assert(offsetof(SenderSettings, senderName) == 0);
static_assert(offsetof(SenderSettings, senderAddress) == 128);
static_assert(offsetof(SenderSettings, smtpServer) == 384);
static_assert(offsetof(SenderSettings, pop3Server) == 512);
static_assert(offsetof(SenderSettings, loginName) == 640);
static_assert(offsetof(SenderSettings, password) == 768);

inline constexpr size_t kSenderSettingsSize = 896;
inline constexpr char kSenderSettingsFileName[] = "SenderInf.wtp";

using ScrambleKey = std::array<unsigned char, 16>;

// The key source this build was configured with (32 upper-case hexadecimal
// digits, a build setting).
std::string_view ScrambleKeySource();

// Builds the 16-byte key from a key source: digit pair j gives key byte j, its
// high four bits the value of the first digit minus j, its low four bits the
// value of the second digit minus j, each modulo 16. Conversion stops at the
// first character that is not 0-9 or A-F (and at the end of the source); the
// key bytes not reached stay 0.
ScrambleKey BuildScrambleKey(std::string_view source);

// XORs byte i of data with key byte (i mod 16). The same call undoes it.
void ScrambleBytes(std::string& data, const ScrambleKey& key);

// The file image of a record (scrambled with key), and the record of a file
// image (which must be exactly 896 bytes).
std::string SenderSettingsToFileBytes(const SenderSettings& s, const ScrambleKey& key);
bool SenderSettingsFromFileBytes(SenderSettings& s, std::string_view fileBytes, const ScrambleKey& key);

}  // namespace wingtap
