// Prints what a mail session writes after DATA for the given values, composed
// by the engine directly (ComposeMessage), for the process tests to compare
// with the mail a server stored when Wingtap sent the same values. The texts
// are given as hexadecimal bytes, so that any Shift-JIS bytes, decodable or
// not, reach the composer exactly; the body and the attachment are files
// (their filesystem paths as they are). "%NAME" and "%MAILADDRESS" in the body
// are replaced as a send replaces them (use no date or time placeholder: the
// stamp is the tool's own time). Exit status 0, or 2 on bad arguments.
//
//   wingtap_compose_tool FROM_NAME FROM_ADDRESS TO_NAME TO_ADDRESS TITLE BODY_FILE
//                        [ATTACH_SJIS_PATH ATTACH_FILE]
//
// (all but the two files in hexadecimal, "-" for an empty value)
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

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
    if (argc != 7 && argc != 9) {
        std::cerr << "usage: wingtap_compose_tool FROM_NAME FROM_ADDRESS TO_NAME TO_ADDRESS TITLE BODY_FILE "
                     "[ATTACH_SJIS_PATH ATTACH_FILE]\n";
        return 2;
    }
    std::string texts[5];
    for (int i = 0; i < 5; ++i) {
        const std::optional<std::string> bytes = FromHex(argv[i + 1]);
        if (!bytes) {
            std::cerr << "not hexadecimal: " << argv[i + 1] << "\n";
            return 2;
        }
        texts[i] = *bytes;
    }
    std::string body;
    if (!wingtap::ReadBodyTextFile(argv[6], body)) {
        std::cerr << "cannot read " << argv[6] << "\n";
        return 2;
    }
    body = wingtap::ReplacePlaceholders(body, texts[2], texts[3], std::time(nullptr));

    wingtap::MailContent mail;
    mail.senderName = texts[0];
    mail.senderAddress = texts[1];
    mail.recipientName = texts[2];
    mail.recipientAddress = texts[3];
    mail.title = texts[4];
    mail.bodyText = body;
    std::string attachName, attachBytes;
    if (argc == 9) {
        const std::optional<std::string> path = FromHex(argv[7]);
        if (!path || !wingtap::ReadAttachmentFile(argv[8], attachBytes)) {
            std::cerr << "bad attachment " << argv[7] << " " << argv[8] << "\n";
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
