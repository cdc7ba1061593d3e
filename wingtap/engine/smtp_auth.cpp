#include "wingtap/engine/smtp_auth.h"

#include <algorithm>
#include <cctype>

#include "common/sjis.h"
#include "wingtap/engine/message_compose.h"

namespace wingtap {

namespace {

std::string Upper(std::string_view s) {
    std::string u(s);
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
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

bool SmtpCapabilities::Offers(std::string_view mechanism) const {
    return std::find(authMechanisms.begin(), authMechanisms.end(), Upper(mechanism)) != authMechanisms.end();
}

SmtpCapabilities ParseEhloReply(std::string_view reply) {
    SmtpCapabilities caps;
    bool first = true;
    while (!reply.empty()) {
        size_t lf = reply.find('\n');
        std::string_view line = reply.substr(0, lf);
        reply.remove_prefix(lf == std::string_view::npos ? reply.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // "250-keyword params" or "250 keyword params"; the first line names the server.
        if (line.size() < 4 || line.substr(0, 3) != "250" || (line[3] != '-' && line[3] != ' ')) continue;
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
                if (!caps.Offers(m)) caps.authMechanisms.push_back(m);
            }
        }
    }
    return caps;
}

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

std::string AuthText(std::string_view sjis) {
    common::SjisResult r = common::SjisToUtf8(sjis);
    return r.ok ? r.text : std::string(sjis);
}

std::string AuthPlainLine(std::string_view user, std::string_view password) {
    std::string response;
    response.reserve(user.size() + password.size() + 2);
    response.push_back('\0');
    response.append(user);
    response.push_back('\0');
    response.append(password);
    std::string line = "AUTH PLAIN " + Base64EncodeBytes(response) + "\r\n";
    std::fill(response.begin(), response.end(), '\0');
    return line;
}

std::string AuthLoginAnswerLine(std::string_view text) { return Base64EncodeBytes(text) + "\r\n"; }

}  // namespace wingtap
