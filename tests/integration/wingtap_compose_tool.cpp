// Prints what a mail session writes after DATA for the given values, composed
// by the engine directly (ComposeMessage), for the process tests to compare
// with the mail a server stored when Wingtap sent the same values. The texts
// are given as hexadecimal bytes, so that any Shift-JIS bytes, decodable or
// not, reach the composer exactly; the body and the attachment are files
// (their filesystem paths as they are). The placeholders of the body are
// replaced as a send replaces them, with the stamp of the mail. The stamp (the
// Date line, "%DATE" and "%TIME") is the tool's own time and the Message-ID a
// new one, unless --stamp and --message-id fix them, so that two runs can be
// compared byte for byte. Exit status 0, or 2 on bad arguments.
//
//   wingtap_compose_tool [--stamp=SECONDS] [--message-id=<LEFT@DOMAIN>]
//                        FROM_NAME FROM_ADDRESS TO_NAME TO_ADDRESS TITLE BODY_FILE
//                        [ATTACH_SJIS_PATH ATTACH_FILE]
//
// (all but the two files and the options in hexadecimal, "-" for an empty value)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wingtap/engine/message_compose.h"

namespace {

std::optional<std::string> FromHex(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1) return std::nullopt;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<time_t> stamp;
    std::optional<std::string> messageId;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--stamp=")) {
            char* end = nullptr;
            const std::string digits(arg.substr(8));
            const long long value = std::strtoll(digits.c_str(), &end, 10);
            if (digits.empty() || *end != '\0') {
                std::cerr << "bad stamp: " << arg << "\n";
                return 2;
            }
            stamp = static_cast<time_t>(value);
        } else if (arg.starts_with("--message-id=")) {
            messageId = std::string(arg.substr(13));
        } else {
            args.emplace_back(arg);
        }
    }
    if (args.size() != 6 && args.size() != 8) {
        std::cerr << "usage: wingtap_compose_tool [--stamp=SECONDS] [--message-id=<LEFT@DOMAIN>] FROM_NAME "
                     "FROM_ADDRESS TO_NAME TO_ADDRESS TITLE BODY_FILE [ATTACH_SJIS_PATH ATTACH_FILE]\n";
        return 2;
    }
    std::string texts[5];
    for (int i = 0; i < 5; ++i) {
        const std::optional<std::string> bytes = FromHex(args[i]);
        if (!bytes) {
            std::cerr << "not hexadecimal: " << args[i] << "\n";
            return 2;
        }
        texts[i] = *bytes;
    }
    std::string body;
    if (!wingtap::ReadBodyTextFile(args[5], body)) {
        std::cerr << "cannot read " << args[5] << "\n";
        return 2;
    }
    if (!stamp) stamp = std::time(nullptr);
    if (!messageId) messageId = wingtap::NewMessageId(*stamp, texts[1]);
    body = wingtap::ReplacePlaceholders(body, texts[2], texts[3], *stamp);

    wingtap::MailContent mail;
    mail.senderName = texts[0];
    mail.senderAddress = texts[1];
    mail.recipientName = texts[2];
    mail.recipientAddress = texts[3];
    mail.title = texts[4];
    mail.bodyText = body;
    mail.stamp = *stamp;
    mail.messageId = *messageId;
    std::string attachName, attachBytes;
    if (args.size() == 8) {
        const std::optional<std::string> path = FromHex(args[6]);
        if (!path || !wingtap::ReadAttachmentFile(args[7], attachBytes)) {
            std::cerr << "bad attachment " << args[6] << " " << args[7] << "\n";
            return 2;
        }
        attachName = wingtap::AttachmentNameOf(*path);
        mail.withAttachment = true;
        mail.attachName = attachName;
        mail.attachBytes = attachBytes;
    }
    const std::string out = wingtap::ComposeMessage(mail);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
