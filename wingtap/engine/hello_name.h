// The name a client gives in EHLO / HELO (RFC 5321 4.1.4): the machine's fully
// qualified domain name where it has one, else the address literal of the
// connection's own end ("[192.0.2.1]", "[IPv6:2001:db8::1]"). A receiving
// server scores a bare host name, or a name that is not the client's, as a
// sign of spam.
#pragma once

#include <string>
#include <string_view>

namespace wingtap {

// True when name is a domain name of at least two labels (letters, digits and
// hyphens, no label starting or ending with a hyphen, at most 253 bytes) and
// not one that stands for no machine in particular ("localhost",
// "localhost.localdomain", "*.local" ...).
bool IsUsableFqdn(std::string_view name);

// The machine's fully qualified name (from its host name, through the
// resolver's canonical name), or "" when it has none. Looked up once per
// process.
std::string LocalFqdn();

// The address literal of the local end of the connected socket fd, or "" when
// it cannot be read.
std::string LocalAddressLiteral(int fd);

// LocalFqdn(), or else LocalAddressLiteral(fd), or else "[127.0.0.1]".
std::string HelloNameFor(int fd);

}  // namespace wingtap
