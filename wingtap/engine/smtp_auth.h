// The parts of SMTP's extended greeting and AUTH that need no connection: what
// a server's EHLO reply offers, which mechanism to use, and the lines that
// carry the user name and password (base64, never shown in a transcript).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wingtap/store/mail_transport.h"

namespace wingtap {

// What a server's reply to EHLO offers.
struct SmtpCapabilities {
    bool startTls = false;
    bool auth = false;                        // an AUTH line came, with or without mechanisms
    std::vector<std::string> authMechanisms;  // upper case, in the server's order
    bool size = false;                        // SIZE came: MAIL FROM may declare the size (RFC 1870)
    uint64_t sizeLimit = 0;                   // its limit in bytes; 0 when none was given

    bool Offers(std::string_view mechanism) const;
};

// Reads the keywords of a whole EHLO reply ("250-name", "250-STARTTLS",
// "250-AUTH PLAIN LOGIN", "250 AUTH=LOGIN" of older servers ...); keywords
// compare without regard to case. The first line is the server's name, not a
// keyword.
SmtpCapabilities ParseEhloReply(std::string_view reply);

// The mechanism to use: Auto takes PLAIN when offered, else LOGIN; Plain,
// Login, XOAuth2 and OAuthBearer take their own (Auto never takes a token
// mechanism: those need a token command). "" when the server offers no AUTH, or not the chosen
// mechanism (Auto: neither of the two).
std::string_view ChooseAuthMechanism(SmtpAuthMethod method, const SmtpCapabilities& capabilities);

// The settings' Shift-JIS user name or password as AUTH carries it: UTF-8
// (SASL's character set); bytes that are not Shift-JIS text go as they are.
std::string AuthText(std::string_view sjis);

// "AUTH PLAIN <base64 of NUL user NUL password>\r\n" (the response given with
// the command; no authorisation identity).
std::string AuthPlainLine(std::string_view user, std::string_view password);
// One answer to an AUTH LOGIN challenge: "<base64 of text>\r\n".
std::string AuthLoginAnswerLine(std::string_view text);

// The client's first response of XOAUTH2: "user=<user>^Aauth=Bearer <token>^A^A".
std::string XOAuth2Response(std::string_view user, std::string_view token);
// The client's first response of OAUTHBEARER (RFC 7628): the GS2 header
// "n,a=<user>," (',' and '=' in the user written "=2C" and "=3D", RFC 5801),
// then "^Ahost=<host>^Aport=<port>^Aauth=Bearer <token>^A^A".
std::string OAuthBearerResponse(std::string_view user, std::string_view host, unsigned port,
                                std::string_view token);
// "AUTH <mechanism> <base64 of response>\r\n": the whole response goes with
// the command in one line (RFC 4954 allows 12,288 octets; a token of a few
// thousand characters fits).
std::string AuthInitialLine(std::string_view mechanism, std::string_view response);

// The answer to a server's error challenge (a 334 with a base64 JSON status)
// after a token was refused, which the server then answers with its final
// failure: OAUTHBEARER sends a single ^A (RFC 7628 3.2.3), XOAUTH2 an empty
// response, as its own description asks.
std::string_view OAuthErrorAnswerLine(std::string_view mechanism);

// The status of an error challenge reply ("334 <base64 JSON>"): the value of
// its "status" member ("401", "invalid_token"), else the decoded JSON itself,
// as printable ASCII of at most 200 bytes; empty when the reply holds no base64
// text.
std::string OAuthChallengeStatus(std::string_view reply);

// How a transcript shows the AUTH lines that carry the user name, password or token.
inline constexpr std::string_view kAuthPlainShown = "AUTH PLAIN ********";
inline constexpr std::string_view kAuthXOAuth2Shown = "AUTH XOAUTH2 ********";
inline constexpr std::string_view kAuthOAuthBearerShown = "AUTH OAUTHBEARER ********";
inline constexpr std::string_view kAuthAnswerShown = "********";

}  // namespace wingtap
