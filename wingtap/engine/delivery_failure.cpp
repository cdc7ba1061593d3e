/*
 * Turns a server's reply or a socket error into a failure kind and a one-line UTF-8 reason. The
 * kind is read from the reply alone, while the reason joins the server's label, the command or
 * item concerned, and the quoted reply or an error name. Nothing is stored here, so a reason can
 * still be built after the connection is closed.
 */
#include "wingtap/engine/delivery_failure.h"

#include "platform/tcp_client.h"
#include "wingtap/engine/transport_failures.h"

namespace wingtap {

namespace {

// Zero is tested first because it means the peer closed, which is no network error. A code whose
// name is empty falls back to its number, so the brackets in a reason are not left blank.
std::string ErrorName(int socketError) {
    if (socketError == 0) return "接続が閉じられました";
    const char* name = platform::WsaErrorName(socketError);
    return *name ? std::string(name) : "エラー " + std::to_string(socketError);
}

// Only text is folded to upper case, so word must be given in capitals: "[in-use]" in a reply
// matches the word "[IN-USE]", but not the other way round.
bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size()) {
            char a = text[i + k], b = word[k];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (a != b) break;
            ++k;
        }
        if (k == word.size()) return true;
    }
    return false;
}

}  // namespace

// 421 gives Temporary and 554 gives Final; 0, which a reply without a leading number parses to, is
// Final too.
FailureKind KindOfReply(int replyCode) {
    return replyCode >= 400 && replyCode < 500 ? FailureKind::Temporary : FailureKind::Final;
}

FailureKind KindOfPop3Refusal(std::string_view reply) {
    return ContainsNoCase(reply, "[IN-USE]") || ContainsNoCase(reply, "[SYS/TEMP]") ? FailureKind::Temporary
                                                                                    : FailureKind::Final;
}

std::string ReplyReason(std::string_view server, std::string_view command, std::string_view reply) {
    return std::string(server) + " が " + std::string(command) + " に「" + ReplyForMessage(reply) +
           "」と答えました";
}

std::string NoReplyReason(std::string_view server, std::string_view command, int socketError) {
    return std::string(server) + " から " + std::string(command) + " への応答がありません (" +
           ErrorName(socketError) + ")";
}

std::string ConnectReason(std::string_view server, int socketError) {
    return std::string(server) + " に接続できません (" + ErrorName(socketError) + ")";
}

std::string WriteReason(std::string_view server, std::string_view what, int socketError) {
    return std::string(server) + " への " + std::string(what) + " の書き込みが途中で止まりました (" +
           ErrorName(socketError) + ")";
}

std::string OverSizeReason(std::string_view server, uint64_t size, uint64_t limit) {
    return "メールの大きさ " + std::to_string(size) + " バイトが " + std::string(server) + " の上限 " +
           std::to_string(limit) + " バイトを超えるため送りませんでした";
}

}  // namespace wingtap
