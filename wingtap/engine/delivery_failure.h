// Why a mail did not reach its server, and whether trying again can help.
//
// A send operation of CMailSession records the first thing that went wrong
// (Failure()); the send action decides from its kind whether to try again and
// writes its reason into the member's log entry and the status line.
//
//   Final      a 5xx reply, a value or file refused before connecting, TLS or
//              sign-in refused, a mail larger than the server takes: the same
//              try again gets the same answer
//   Temporary  a 4xx reply, a connection refused or cut, no reply in time,
//              all before the end of the data went out: worth another try
//   Unknown    the end of the data went out and no reply came: the server may
//              have the mail, so it is not sent again by itself
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wingtap {

enum class FailureKind { None, Final, Temporary, Unknown };

struct DeliveryFailure {
    FailureKind kind = FailureKind::None;
    int replyCode = 0;   // the server's reply code, 0 when the failure was not a reply
    std::string reason;  // UTF-8, one line: the server's words, or the network error
    // The connection, the login or the sign-in failed: the sender settings
    // are the first thing to look at.
    bool senderSettings = false;

    bool Failed() const { return kind != FailureKind::None; }
};

// A reply other than the one expected: 4xx is temporary, anything else
// (5xx, or a code that does not belong there) final.
FailureKind KindOfReply(int replyCode);

// A POP3 "-ERR" is final, unless its response code says the refusal passes
// ("[IN-USE]", "[SYS/TEMP]", RFC 2449 and RFC 3206).
FailureKind KindOfPop3Refusal(std::string_view reply);

// Reason texts (UTF-8). server is a ServerLabel ("SMTP サーバー host:port").
// "<server> が <command> に「<reply>」と答えました"
std::string ReplyReason(std::string_view server, std::string_view command, std::string_view reply);
// "<server> から <command> への応答がありません (<error>)"; socketError 0: the server closed.
std::string NoReplyReason(std::string_view server, std::string_view command, int socketError);
// "<server> に接続できません (<error>)"
std::string ConnectReason(std::string_view server, int socketError);
// "<server> への <what> の書き込みが途中で止まりました (<error>)"
std::string WriteReason(std::string_view server, std::string_view what, int socketError);
// "メールの大きさ <size> バイトが <server> の上限 <limit> バイトを超えるため送りませんでした"
std::string OverSizeReason(std::string_view server, uint64_t size, uint64_t limit);

}  // namespace wingtap
