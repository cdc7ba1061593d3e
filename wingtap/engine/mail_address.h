// What may stand where a recipient's address goes: exactly one mailbox,
// local-part "@" domain, and nothing around it. The address is written into
// "RCPT TO:<...>" and the To: header line as it is, so anything more (angle
// brackets, a second address after a comma, blanks, tabs, line breaks) could
// send the mail elsewhere or to more people than the form shows.
//
// Accepted:
//   local-part  dot-atom: letters, digits and ! # $ % & ' * + - / = ? ^ _ ` { | } ~,
//               in runs separated by single dots; at most 64 bytes
//   domain      host name labels (letters, digits, '-' not at either end, at
//               most 63 bytes each) separated by single dots; or an address
//               literal in brackets ("[192.0.2.1]", "[IPv6:2001:db8::1]")
//   whole       at most 254 bytes
// A quoted local part ("john doe"@example.jp) and bytes outside ASCII are not
// accepted: the mail would need a server extension that the session does not
// ask for.
#pragma once

#include <string>
#include <string_view>

namespace wingtap {

bool IsSingleMailbox(std::string_view address);

// The reason shown for an address (Shift-JIS) that is not one mailbox
// (UTF-8): the address as given (control characters shown as "?") and what
// is expected.
std::string NotOneMailboxText(std::string_view addressSjis);

}  // namespace wingtap
