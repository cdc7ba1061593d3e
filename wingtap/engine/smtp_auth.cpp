/*
 * Covers the client's side of SMTP authentication as pure functions that share no state, so the
 * caller decides what goes over the connection. ParseEhloReply turns the greeting into an
 * SmtpCapabilities, and ChooseAuthMechanism picks a mechanism name from it, or "" for none. PLAIN
 * and LOGIN have builders that give finished lines, while the two token mechanisms first build a
 * raw response that AuthInitialLine then encodes. If a token is refused, OAuthChallengeStatus
 * extracts the reason to report and OAuthErrorAnswerLine gives the answer that lets the server
 * finish. The builders take text as it is, so conversion with AuthText comes first.
 */
#include "wingtap/engine/smtp_auth.h"

#include <algorithm>
#include <cctype>

#include "common/sjis.h"
#include "wingtap/engine/message_compose.h"

namespace wingtap {

namespace {

std::string Upper(std::string_view s) {
    std::string u(s);
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
    // plain char above 0x7F can have.
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    return u;
}

// The words of text separated by blanks.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Runs of blanks and blanks at either end give no empty words, so blank text gives an
        // empty list.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

// Only the argument is put in upper case; the list must already hold upper-case names, as
// ParseEhloReply stores them.
bool SmtpCapabilities::Offers(std::string_view mechanism) const {
    return std::find(authMechanisms.begin(), authMechanisms.end(), Upper(mechanism)) != authMechanisms.end();
}

SmtpCapabilities ParseEhloReply(std::string_view reply) {
    SmtpCapabilities caps;
    bool first = true;
    while (!reply.empty()) {
        size_t lf = reply.find('\n');
        // Without a line feed lf is npos, so substr takes all that is left and the last line needs
        // no line end.
        std::string_view line = reply.substr(0, lf);
        reply.remove_prefix(lf == std::string_view::npos ? reply.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // "250-keyword params" or "250 keyword params"; the first line names the server.
        if (line.size() < 4 || line.substr(0, 3) != "250" || (line[3] != '-' && line[3] != ' ')) continue;
        // Only a well-formed 250 line counts as the server's name; lines skipped above do not use
        // up the flag.
        if (first) {
            first = false;
            continue;
        }
        std::string_view rest = line.substr(4);
        // The old form "AUTH=PLAIN LOGIN" reads as "AUTH PLAIN LOGIN".
        std::string text(rest);
        if (Upper(text.substr(0, 5)) == "AUTH=") text[4] = ' ';
        std::vector<std::string> words = Words(text);
        if (words.empty()) continue;
        const std::string keyword = Upper(words[0]);
        if (keyword == "STARTTLS") {
            caps.startTls = true;
        } else if (keyword == "SIZE") {
            // "SIZE" alone, or "SIZE 0", announces no fixed limit (RFC 1870).
            caps.size = true;
            if (words.size() > 1) {
                uint64_t n = 0;
                // Nineteen digits fit in 64 bits whatever they are, twenty may not. A longer or
                // non-numeric limit leaves sizeLimit at 0, the same as no limit given.
                bool digits = !words[1].empty() && words[1].size() <= 19;
                for (char c : words[1]) {
                    if (c < '0' || c > '9') {
                        digits = false;
                        break;
                    }
                    n = n * 10 + static_cast<uint64_t>(c - '0');
                }
                if (digits) caps.sizeLimit = n;
            }
        } else if (keyword == "AUTH") {
            caps.auth = true;
            for (size_t i = 1; i < words.size(); ++i) {
                std::string m = Upper(words[i]);
                // A server may send both AUTH forms: "AUTH PLAIN LOGIN" followed by "AUTH=LOGIN"
                // gives PLAIN, LOGIN with no second LOGIN.
                if (!caps.Offers(m)) caps.authMechanisms.push_back(m);
            }
        }
    }
    return caps;
}

// The views returned point at string literals, so they stay valid after capabilities is gone.
std::string_view ChooseAuthMechanism(SmtpAuthMethod method, const SmtpCapabilities& capabilities) {
    switch (method) {
        case SmtpAuthMethod::None: return "";
        case SmtpAuthMethod::Plain: return capabilities.Offers("PLAIN") ? "PLAIN" : "";
        case SmtpAuthMethod::Login: return capabilities.Offers("LOGIN") ? "LOGIN" : "";
        case SmtpAuthMethod::XOAuth2: return capabilities.Offers("XOAUTH2") ? "XOAUTH2" : "";
        case SmtpAuthMethod::OAuthBearer: return capabilities.Offers("OAUTHBEARER") ? "OAUTHBEARER" : "";
        case SmtpAuthMethod::Auto:
            if (capabilities.Offers("PLAIN")) return "PLAIN";
            return capabilities.Offers("LOGIN") ? "LOGIN" : "";
    }
    return "";
}

// Conversion is all or nothing: one bad byte makes the whole input go out unconverted, never a
// mixture.
std::string AuthText(std::string_view sjis) {
    common::SjisResult r = common::SjisToUtf8(sjis);
    return r.ok ? r.text : std::string(sjis);
}

std::string AuthPlainLine(std::string_view user, std::string_view password) {
    std::string response;
    response.reserve(user.size() + password.size() + 2);
    // The first NUL closes an empty authorisation identity and the second separates user from
    // password. push_back is used because a NUL in a C string literal would end it.
    response.push_back('\0');
    response.append(user);
    response.push_back('\0');
    response.append(password);
    std::string line = "AUTH PLAIN " + Base64EncodeBytes(response) + "\r\n";
    std::fill(response.begin(), response.end(), '\0');
    return line;
}

std::string AuthLoginAnswerLine(std::string_view text) { return Base64EncodeBytes(text) + "\r\n"; }

std::string XOAuth2Response(std::string_view user, std::string_view token) {
    std::string r;
    r.reserve(user.size() + token.size() + 24);
    // The \x01 literals stand apart from "auth" because a hexadecimal escape takes every hex digit
    // that follows, and the "a" would become part of it.
    r.append("user=")
        .append(user)
        .append(
            "\x01"
            "auth=Bearer ")
        .append(token)
        .append("\x01\x01");
    return r;
}

std::string OAuthBearerResponse(std::string_view user, std::string_view host, unsigned port,
                                std::string_view token) {
    std::string r = "n,a=";
    // A bare comma would end the GS2 header early, so a user "a,b=c" is written "a=2Cb=3Dc".
    for (char c : user) {
        if (c == ',')
            r += "=2C";
        else if (c == '=')
            r += "=3D";
        else
            r += c;
    }
    r.append(",\x01host=").append(host).append("\x01port=").append(std::to_string(port));
    r.append(
         "\x01"
         "auth=Bearer ")
        .append(token)
        .append("\x01\x01");
    return r;
}

std::string AuthInitialLine(std::string_view mechanism, std::string_view response) {
    return "AUTH " + std::string(mechanism) + " " + Base64EncodeBytes(response) + "\r\n";
}

// The comparison is exact, so mechanism must be the upper-case name that ChooseAuthMechanism
// returns.
std::string_view OAuthErrorAnswerLine(std::string_view mechanism) {
    return mechanism == "OAUTHBEARER" ? std::string_view("AQ==\r\n") : std::string_view("\r\n");
}

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Gathers six bits per character and puts out a byte once eight are there. For "MQ==", M is 12 and
// Q is 16, so bits is 784 with count 12; shifting right by 4 gives 49, the character "1". The four
// bits left over are dropped. Characters outside the alphabet are skipped, and "=" ends the text.
std::string Base64Decode(std::string_view text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) {
            if (c == '=') break;
            continue;
        }
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (out.size() >= 200) break;
        const unsigned char u = static_cast<unsigned char>(c);
        // Control and non-ASCII bytes become blanks, so server text cannot bring line breaks or
        // escape sequences into a message.
        out.push_back(u >= 0x20 && u < 0x7f ? c : ' ');
    }
    return out;
}

}  // namespace

std::string OAuthChallengeStatus(std::string_view reply) {
    // Skips the reply code and its separator; a reply of four bytes or fewer counts as empty.
    std::string_view rest = reply.size() > 4 ? reply.substr(4) : std::string_view();
    const size_t end = rest.find_first_of("\r\n");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    const std::string json = Base64Decode(rest);
    if (json.empty()) return {};
    // {"status":"401","schemes":"bearer","scope":"https://mail.google.com/"}
    const size_t key = json.find("\"status\"");
    if (key != std::string::npos) {
        // The quoted key is 8 characters long. In {"status":"401"} key is 1, the colon is at 9 and
        // the quotes around the value are at 10 and 14, which leaves 401.
        size_t i = json.find(':', key + 8);
        if (i != std::string::npos) {
            ++i;
            while (i < json.size() && json[i] == ' ') ++i;
            if (i < json.size() && json[i] == '"') {
                const size_t close = json.find('"', i + 1);
                if (close != std::string::npos) return Printable(json.substr(i + 1, close - i - 1));
            } else {
                // An unquoted value, such as the number 401, runs to the next comma or closing
                // brace.
                size_t j = i;
                while (j < json.size() && json[j] != ',' && json[j] != '}') ++j;
                if (j > i) return Printable(json.substr(i, j - i));
            }
        }
    }
    // Reached when there is no status member or its value is empty or unterminated; the whole
    // decoded text is then the best description left.
    return Printable(json);
}

}  // namespace wingtap
