// One attempt of the neighbour notice: connect to a named computer, send one
// message whole, close. Everything, the host name lookup included, happens
// within one time limit, so an unreachable or unresolvable neighbour costs a
// bounded wait.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kNoticeSendFailed = -2;  // connected, but the message could not be sent whole
constexpr int kNoticeDefaultTimeLimitMs = 4000;

// Sends bytes to host:port over a new TCP connection and closes it (the receiver
// knows the end of the message by the close). host is a name or a numeric
// address (UTF-8). Returns 0 when every byte was handed to the connection, else
// a Windows socket error number: kWsaEINVAL for an empty or unresolvable name,
// kWsaETIMEDOUT when the lookup or the connection is not done within
// timeLimitMs, kWsaEADDRNOTAVAIL for port 0, the connect error otherwise; or
// kNoticeSendFailed when the connection failed or the time ran out while
// sending. A connection still in progress is waited for; a send that takes
// only part of the message is continued.
int SendNoticeMessage(const std::string& host, uint16_t port, std::string_view bytes,
                      int timeLimitMs = kNoticeDefaultTimeLimitMs);

}  // namespace platform
