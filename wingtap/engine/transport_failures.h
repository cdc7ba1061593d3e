// The messages (UTF-8) that tell the user why an encrypted or authenticated
// connection was not made, for the session's Failures(). Each names the
// server and the reason; where the TLS library or the server gave words of
// their own, those follow in brackets.
#pragma once

#include <string>
#include <string_view>

#include "platform/tls/tls_stream.h"
#include "wingtap/engine/smtp_auth.h"

namespace wingtap {

enum class MailProtocol { Pop3, Smtp };

// "SMTP サーバー host:port" / "POP3 サーバー host:port".
std::string ServerLabel(MailProtocol protocol, std::string_view host, unsigned port);

// TLS did not start (handshake, certificate check, the authorities file).
// caFile names the extra authorities file (UTF-8) for CaFileUnreadable.
std::string TlsFailureText(std::string_view server, const platform::TlsStartResult& result,
                           std::string_view caFile = {});

// STARTTLS chosen and the server's EHLO does not offer it.
std::string StartTlsNotOfferedText(std::string_view server);
// STARTTLS or STLS answered with something else than going ahead.
std::string StartTlsRefusedText(std::string_view server, std::string_view command, std::string_view reply);
// The server's EHLO offers no AUTH, or not the chosen mechanism.
std::string AuthNotOfferedText(std::string_view server, SmtpAuthMethod method, const SmtpCapabilities& caps);
// The server refused the user name and password (or an AUTH step).
std::string AuthRefusedText(std::string_view server, std::string_view reply);
// EHLO refused or unanswered.
std::string EhloRefusedText(std::string_view server, std::string_view reply);
// AUTH chosen over a connection without TLS while that is not allowed.
std::string ClearAuthRefusedText();
// AUTH over TLS with the POP3 password, while the POP3 login before it goes
// in clear (the same password on the wire first) and that is not allowed.
std::string ClearPop3PasswordRefusedText();

// The first line of a server reply, without its line end and control bytes,
// at most 200 bytes: safe to put in a message.
std::string ReplyForMessage(std::string_view reply);

}  // namespace wingtap
