/*
 * Works out the name for EHLO or HELO, falling from a qualified domain name to the address literal
 * of the socket's own end and then to a fixed loopback literal. The name lookup runs once per
 * process and its result is shared by all sessions, while the literal is read anew from each
 * socket. HelloNameFor ties the steps together and so always has something to return.
 */
#include "wingtap/engine/hello_name.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <ctime>

#include <climits>
#include <cstring>
#include <mutex>

namespace wingtap {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// Walks the labels one by one and then looks at the name as a whole. "mail.example.jp" passes;
// "mailhost" has one label and fails, and "a..b" fails on its empty label.
bool IsUsableFqdn(std::string_view name) {
    if (name.empty() || name.size() > 253 || name.back() == '.') return false;
    int labels = 0;
    size_t start = 0;
    while (start <= name.size()) {
        // Without a further dot the label runs to the end of the name, and the loop leaves through
        // the break below.
        size_t dot = name.find('.', start);
        std::string_view label = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (!ok) return false;
        }
        ++labels;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (labels < 2) return false;
    // The reserved names are compared in lower case, so "Host.LOCAL" is refused like "host.local".
    const std::string lower = Lower(name);
    if (lower.starts_with("localhost.") || EndsWith(lower, ".localdomain") || EndsWith(lower, ".local") ||
        EndsWith(lower, ".localhost") || EndsWith(lower, ".invalid"))
        return false;
    // All digits and dots is an address, not a name.
    return lower.find_first_not_of("0123456789.") != std::string::npos;
}

// call_once makes other threads wait until the first lookup has ended, so none of them reads fqdn
// half written. A failed lookup is not repeated: the empty result stays for the life of the
// process.
std::string LocalFqdn() {
    static std::once_flag once;
    static std::string fqdn;
    std::call_once(once, [] {
        char host[HOST_NAME_MAX + 1] = {};
        // One byte less than the buffer is offered, so the zero at its end survives even if a long
        // host name is cut.
        if (::gethostname(host, sizeof host - 1) != 0) return;
        if (IsUsableFqdn(host)) {
            fqdn = host;
            return;
        }
        // The resolver may ask a name server that does not answer: the
        // lookup gets two seconds, and a mail goes out with the address
        // literal rather than wait. Its state is static, since a lookup that
        // cannot be cancelled goes on using it after this returns.
        static char name[HOST_NAME_MAX + 1];
        static addrinfo hints;
        static gaicb request;
        std::memcpy(name, host, sizeof name);
        hints = addrinfo{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_CANONNAME;
        request = gaicb{};
        request.ar_name = name;
        request.ar_request = &hints;
        gaicb* requests[] = {&request};
        if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) return;
        const timespec limit{2, 0};
        // gai_suspend fails when the two seconds run out, and gai_error tells whether a finished
        // lookup succeeded. Either failure leaves fqdn empty, and the result list is not touched.
        if (::gai_suspend(requests, 1, &limit) != 0 || ::gai_error(&request) != 0) {
            ::gai_cancel(&request);
            return;
        }
        addrinfo* list = request.ar_result;
        if (list && list->ai_canonname && IsUsableFqdn(list->ai_canonname)) fqdn = list->ai_canonname;
        if (list) ::freeaddrinfo(list);
    });
    return fqdn;
}

// The local end is known only once the socket is connected. Every failure gives an empty string,
// which HelloNameFor takes as a sign to go on to its last choice.
std::string LocalAddressLiteral(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        if (!::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) return {};
        return "[" + std::string(text) + "]";
    }
    if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
            in_addr v4;
            std::memcpy(&v4, a->sin6_addr.s6_addr + 12, sizeof v4);
            if (!::inet_ntop(AF_INET, &v4, text, sizeof text)) return {};
            return "[" + std::string(text) + "]";
        }
        if (!::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text)) return {};
        return "[IPv6:" + std::string(text) + "]";
    }
    return {};
}

std::string HelloNameFor(int fd) {
    std::string name = LocalFqdn();
    if (name.empty()) name = LocalAddressLiteral(fd);
    return name.empty() ? "[127.0.0.1]" : name;
}

}  // namespace wingtap
