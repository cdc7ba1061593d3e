// The send form's five fields and the send-info file that fills them (its
// name, keys and size limit: wingtap/store/send_info_format.h).
//
// Reading follows the file format exactly, odd corners included: the text ends
// at its first zero byte and gets CR LF appended; each key is searched for
// anywhere in the text (first occurrence, case-sensitive, not only at a line
// start); its value runs up to the next CR and is trimmed of white space at
// both ends. A missing key leaves its field empty. A file with LF line ends
// only therefore gives values that run over the following lines; since a value
// with a line break cannot go into a mail header or command, such a file is
// refused as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wingtap/store/send_info_format.h"

namespace wingtap {

// The send form's strings (Shift-JIS). The paths are Shift-JIS forms of
// filesystem paths.
struct SendForm {
    std::string recipientName;     // edit 1000
    std::string recipientAddress;  // edit 1001
    std::string title;             // edit 1002
    std::string textFile;          // edit 1003
    std::string attachFile;        // edit 1004
};

enum class SendInfoResult {
    Read,              // the fields were filled (missing keys stay empty)
    Ignored,           // missing, empty, over kSendInfoMaxBytes, or unreadable: the form stays empty
    LineBreakInValue,  // a value would hold a CR or LF: refused, the form stays empty
    NotRegularFile,    // a named pipe or a device: never opened for reading, the form stays empty
};

struct SendInfoReadout {
    SendInfoResult result = SendInfoResult::Ignored;
    // With LineBreakInValue: the key of the first such value ("Name=", ...).
    std::string_view badKey;
};

// Fills form from the bytes of a send-info file (the size limit is not checked
// here). form is cleared first; on a refusal it stays cleared.
SendInfoReadout ParseSendInfo(std::string_view fileBytes, SendForm& form);

// Reads the send-info file at path (filesystem path) into form: a file that is
// missing, a folder, empty, longer than kSendInfoMaxBytes, or unreadable is
// ignored (form cleared); a named pipe or a device is refused without being
// opened for reading (NotRegularFile). A send armed by "/sendon" finds an empty
// form after any of these and sends nothing; after a refusal the caller may
// show SendInfoRefusalText in the status line.
SendInfoReadout ReadSendInfoFile(const std::string& path, SendForm& form);

// A message for the user about a refused file (UTF-8); empty unless refused.
std::string SendInfoRefusalText(const SendInfoReadout& readout, const std::string& path);

}  // namespace wingtap
