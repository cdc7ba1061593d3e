/*
 * Decides whether a text is exactly one mailbox and builds the message shown when it is not.
 * IsSingleMailbox splits at the "@" and hands each side to the checks above it, which share
 * DotSeparated for the rule on dots. The functions keep no state and can be called in any order.
 */
#include "wingtap/engine/mail_address.h"

#include <cstring>

#include "common/sjis.h"

namespace wingtap {

namespace {

constexpr size_t kLocalMax = 64;
constexpr size_t kAddressMax = 254;
constexpr size_t kLabelMax = 63;

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// strchr also matches the terminating zero of its list, so without the test for '\0' a NUL byte
// would pass.
bool IsAtext(char c) { return IsAlnum(c) || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr); }

// Runs of allowed characters separated by single dots, none empty.
template <class Allowed>
bool DotSeparated(std::string_view s, Allowed allowed) {
    // The ends are tested here and double dots in the loop: in "a..b" the second dot finds prev
    // already a dot.
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    char prev = '\0';
    for (char c : s) {
        if (c == '.') {
            if (prev == '.') return false;
        } else if (!allowed(c)) {
            return false;
        }
        prev = c;
    }
    return true;
}

bool IsHostName(std::string_view domain) {
    if (!DotSeparated(domain, [](char c) { return IsAlnum(c) || c == '-'; })) return false;
    size_t start = 0;
    // For "a.jp" start goes 0, 2, 5, and 5 is past the size of 4, which ends the loop after the
    // label "jp".
    while (start <= domain.size()) {
        size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos) dot = domain.size();
        const std::string_view label = domain.substr(start, dot - start);
        if (label.empty() || label.size() > kLabelMax || label.front() == '-' || label.back() == '-')
            return false;
        start = dot + 1;
    }
    return true;
}

bool IsAddressLiteral(std::string_view domain) {
    // Three bytes is the least that leaves something between the brackets.
    if (domain.size() < 3 || domain.front() != '[' || domain.back() != ']') return false;
    std::string_view inner = domain.substr(1, domain.size() - 2);
    // The tag must have exactly this case. What follows is checked by character, not parsed as an
    // address.
    if (inner.starts_with("IPv6:")) {
        inner.remove_prefix(5);
        if (inner.empty()) return false;
        for (char c : inner) {
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') return false;
        }
        return true;
    }
    return DotSeparated(inner, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsSingleMailbox(std::string_view address) {
    if (address.empty() || address.size() > kAddressMax) return false;
    const size_t at = address.find('@');
    // An "@" at either end passes this line but leaves an empty part, which the checks below
    // refuse.
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    if (local.size() > kLocalMax || !DotSeparated(local, IsAtext)) return false;
    return IsHostName(domain) || IsAddressLiteral(domain);
}

std::string NotOneMailboxText(std::string_view addressSjis) {
    std::string shown;
    for (char c : common::SjisToUtf8Lossy(addressSjis)) {
        // As a signed char, a UTF-8 byte of 0x80 or more would be negative, fall below 0x20 and
        // turn Japanese text into "?".
        const auto u = static_cast<unsigned char>(c);
        shown += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    return "宛先アドレス「" + shown +
           "」は 1 件のメールアドレス (名前@ドメイン) ではありません。空白、< >、カンマや改行は使えません";
}

}  // namespace wingtap
