// A send the form cannot take: a value longer than its request field holds.
//
// A person who presses the send button is told by the form itself (the
// standard "%1 文字以内で入力してください。" of the dialog checks) and can
// shorten the value. A send that the command line armed has nobody to tell:
// it is refused as a whole (nothing is sent, no value is cut and sent) and
// leaves a failed entry in the send log, with the values cut to what the
// request fields hold and a reason line that names the field and its limit.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "wingtap/engine/send_info.h"

namespace wingtap {

// The first form value (in the order of the form's fields) that is longer
// than its request field.
struct TooLongValue {
    int field = 0;           // form field number, 1000 (name) to 1004 (attachment)
    const char* label = "";  // the field's name as the log names it (UTF-8), "宛先名" ...
    size_t length = 0;       // bytes of the value (Shift-JIS)
    size_t limit = 0;        // bytes the field holds: 127 for the name, 255 for the others
};

// Empty when every value fits.
std::optional<TooLongValue> FindTooLongValue(const SendForm& form);

// Why the send was refused (UTF-8, one line), for the log's reason line, the
// status line and the report of an unattended run:
//   "宛先名が長すぎます (130 バイト、上限 127 バイト)。送信しませんでした。"
std::string TooLongReason(const TooLongValue& value);

// Appends the failed entry of the refused send to the month's send log at
// stamp: the form's values, each cut (on a character boundary) to what its
// request field holds, and TooLongReason as its reason line. Returns the
// status line to show (Shift-JIS): the name as logged, "送信失敗-" and the
// reason; a log entry that cannot be written adds its message after two blanks.
std::string RecordTooLongRefusal(const SendForm& form, const TooLongValue& value,
                                 const std::string& dataFolder, time_t stamp);

}  // namespace wingtap
