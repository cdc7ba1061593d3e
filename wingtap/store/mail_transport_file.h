// The transport settings file ("SenderTls.wtp", next to "SenderInf.wtp"): one
// fixed-layout record, scrambled with the sender settings file's key, written
// atomically with permissions 0600.
//
// The record begins with a magic and a version, so that a damaged file and a
// file of a later program can be told apart from a good one. A later program
// that needs more settings either uses the spare bytes (which this version
// writes as zeros, so zero must mean "as before") and keeps version 1, or
// raises the version; a file of a higher version is not used by this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_util.h"
#include "wingtap/store/mail_transport.h"
#include "wingtap/store/sender_settings.h"

namespace wingtap {

// Integers are little-endian int32; text fields are zero-terminated Shift-JIS
// with the terminator inside the field (the bytes after it are written as
// zeros). The whole file is the record XOR the repeating 16-byte key.
struct MailTransportRecord {
    char magic[8];              // kMailTransportMagic, no terminator
    int32_t version;            // kMailTransportVersion
    int32_t smtpMode;           // TransportMode 0-2
    int32_t pop3Mode;           // TransportMode 0-2
    int32_t popBeforeSmtp;      // 0 or 1
    int32_t smtpAuth;           // SmtpAuthMethod 0-5
    int32_t allowClearAuth;     // 0 or 1
    int32_t useKeyring;         // 0 or 1 (0 in files of earlier versions: passwords in the files)
    int32_t spareNumbers[7];    // zeros
    char authUser[128];         // empty: the POP3 login name
    char authPassword[128];     // empty: the POP3 password
    char extraCaFile[256];      // path of a PEM file; empty: the system's store alone
    char passwordCommand[192];  // empty: the stored passwords
    char tokenCommand[192];     // empty: no token (XOAUTH2 and OAUTHBEARER cannot sign in)
    char spare[64];             // zeros
};

static_assert(sizeof(MailTransportRecord) == 1024);
static_assert(offsetof(MailTransportRecord, magic) == 0);
static_assert(offsetof(MailTransportRecord, version) == 8);
static_assert(offsetof(MailTransportRecord, smtpMode) == 12);
static_assert(offsetof(MailTransportRecord, pop3Mode) == 16);
static_assert(offsetof(MailTransportRecord, popBeforeSmtp) == 20);
static_assert(offsetof(MailTransportRecord, smtpAuth) == 24);
static_assert(offsetof(MailTransportRecord, allowClearAuth) == 28);
static_assert(offsetof(MailTransportRecord, useKeyring) == 32);
static_assert(offsetof(MailTransportRecord, spareNumbers) == 36);
static_assert(offsetof(MailTransportRecord, authUser) == 64);
static_assert(offsetof(MailTransportRecord, authPassword) == 192);
static_assert(offsetof(MailTransportRecord, extraCaFile) == 320);
static_assert(offsetof(MailTransportRecord, passwordCommand) == 576);
static_assert(offsetof(MailTransportRecord, tokenCommand) == 768);
static_assert(offsetof(MailTransportRecord, spare) == 960);

inline constexpr size_t kMailTransportSize = sizeof(MailTransportRecord);
inline constexpr char kMailTransportMagic[8] = {'W', 't', 'p', 'T', 'r', 'a', 'n', 's'};
inline constexpr int32_t kMailTransportVersion = 1;

// Byte limits of the text settings (their field sizes less the terminator).
inline constexpr size_t kAuthUserMax = sizeof(MailTransportRecord::authUser) - 1;                // 127
inline constexpr size_t kAuthPasswordMax = sizeof(MailTransportRecord::authPassword) - 1;        // 127
inline constexpr size_t kExtraCaFileMax = sizeof(MailTransportRecord::extraCaFile) - 1;          // 255
inline constexpr size_t kPasswordCommandMax = sizeof(MailTransportRecord::passwordCommand) - 1;  // 191
inline constexpr size_t kTokenCommandMax = sizeof(MailTransportRecord::tokenCommand) - 1;        // 191

enum class TransportFileStatus {
    Loaded,      // read and used
    Missing,     // no file: the defaults, nothing to tell
    Damaged,     // wrong size, wrong magic, a value out of range or an unterminated text
    Newer,       // written by a later program (a higher version)
    Unreadable,  // there, but it could not be read
};

// Every setting the same (texts byte for byte).
bool SameTransport(const MailTransportSettings& a, const MailTransportSettings& b);

// The file image of the settings. Text that fits its field is stored byte for
// byte (so whatever a file held writes back unchanged); longer text is cut at
// a character boundary (the dialog refuses such text before it gets here).
std::string MailTransportToFileBytes(const MailTransportSettings& settings, const ScrambleKey& key);

// The settings of a file image: Loaded and settings filled, or Damaged / Newer
// and settings left alone.
TransportFileStatus MailTransportFromFileBytes(MailTransportSettings& settings, std::string_view fileBytes,
                                               const ScrambleKey& key);

// Reads the file at path into settings. Anything but Loaded leaves settings
// alone. With Unreadable, err (when given) says why.
TransportFileStatus LoadMailTransport(const std::string& path, MailTransportSettings& settings,
                                      const ScrambleKey& key, common::FileError* err = nullptr);

// Writes the file atomically. It has permissions 0600 afterwards, also when it
// existed with wider ones.
bool SaveMailTransport(const std::string& path, const MailTransportSettings& settings, const ScrambleKey& key,
                       common::FileError* err);

// What the user is told when the file is not used (UTF-8); empty for Loaded
// and Missing.
std::string TransportFileProblemText(TransportFileStatus status, const common::FileError& err);

}  // namespace wingtap
