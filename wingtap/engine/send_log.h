// The record of every send attempt: an entry in the monthly send log and a
// kept copy of the body text, both under the data folder.
//
//   log/Wingtap_YYYYMM.txt                  one file per calendar month, entries appended
//   keep/YYYYMMDD_HHMMSS(NN)_<name>.txt     one file per attempt (appended to when it exists)
//
// NN is the send counter as two digits, <name> the recipient name. Both files
// are Shift-JIS bytes; the log uses CR LF line ends. File names on disk are
// UTF-8: the recipient name is converted from Shift-JIS.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "common/file_util.h"

namespace wingtap {

struct SendRequest;

// The result of one send attempt as it is logged.
enum class AttemptResult : int { Sent = 0, Failed = 1 };

// The bytes of one log entry (Shift-JIS, CR LF), ending with an empty line:
//   ☆ [送信成功]  2024年03月09日 07時05分00秒      (★ [送信失敗]  ... when failed)
//   　　　宛先名: <recipientName>
//   宛先アドレス: <recipientAddress>
//   　　タイトル: <title>
//   本文ファイル: <textFile>
//   添付ファイル: <attachFile>
std::string SendLogEntry(AttemptResult result, time_t stamp, const SendRequest& request);

// Marks of the entries that a group send cut short leaves (send_journal.h),
// with the same lines as the ordinary entries:
//   ★ [送信中断]  the member was not sent to
//   △ [送信不明]  the end of its data went out, no reply was seen: it may or may not have it
//   ○ [送信省略]  a resumed send left it out: it had the mail from the interrupted one
enum class LogMark { Sent, Failed, NotReached, Unknown, HadIt };
// With a reason (Shift-JIS, one line: the server's reply, the network error,
// why the send was refused), the entry says it on a line of its own after the
// attachment line, before the empty line that closes it:
//   　　　　理由: <reason>
// A CR or LF in the reason becomes a blank, so the entry keeps its lines.
std::string SendLogEntry(LogMark mark, time_t stamp, const SendRequest& request,
                         std::string_view reasonSjis = {});
bool AppendSendLog(const std::string& dataFolder, LogMark mark, time_t stamp, const SendRequest& request,
                   common::FileError* err, std::string_view reasonSjis = {});

// dataFolder + "log/Wingtap_" + stamp as "%Y%m" + ".txt".
std::string SendLogPath(const std::string& dataFolder, time_t stamp);

// Appends the entry to the month's log file (created when missing), whole or
// not at all, under a lock that keeps entries of senders running at once
// apart. On failure returns false and fills err.
bool AppendSendLog(const std::string& dataFolder, AttemptResult result, time_t stamp,
                   const SendRequest& request, common::FileError* err);

// The kept copy's file name (UTF-8): stamp as "%Y%m%d_%H%M%S", "(", counter as
// two digits, ")_", the recipient name, ".txt". The prefix keeps any name
// inside the keep folder ("(00)_...txt" is never "." or ".."), so only what a
// file name cannot hold is replaced: "/" (and a NUL) becomes "_"; any other
// name, dots included, is used exactly. A name that is not valid Shift-JIS is
// converted with U+FFFD for its bad bytes.
std::string KeptCopyFileName(time_t stamp, int counter, std::string_view recipientNameSjis);

// dataFolder + "keep/" + KeptCopyFileName(...).
std::string KeptCopyPath(const std::string& dataFolder, time_t stamp, int counter,
                         std::string_view recipientNameSjis);

// Writes bodyText (Shift-JIS, unchanged) at the end of the kept copy, which is
// created when missing and never loses what it held; an empty body leaves an
// empty file. The copy is replaced whole (its old text and the new), so it is
// complete or as it was, never cut short. On failure returns false and fills
// err.
bool WriteKeptCopy(const std::string& dataFolder, int counter, time_t stamp, std::string_view bodyText,
                   const SendRequest& request, common::FileError* err);

}  // namespace wingtap
