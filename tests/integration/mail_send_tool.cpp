// Sends one mail through CMailSession, for the integration test against real
// POP3 and SMTP servers. Texts are given in UTF-8 and converted to Shift-JIS;
// the password is read from the first line of standard input, so it never
// appears in a process listing. Prints the send result; exit status 0 when the
// mail was delivered (result greater than 0), 1 when not, 2 on bad arguments.
//
//   mail_send_tool --pop3 HOST:PORT --smtp HOST:PORT --login NAME
//                  --from-name N --from-address A --to-name N --to-address A
//                  --title T --text FILE [--attach FILE] [--receive-ms MS]  < password
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/prompt.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/store/sender_settings.h"

namespace {

// Messages of the session go to standard error instead of a window.
class StderrPrompt final : public platform::IPrompt {
public:
    platform::PromptAnswer Show(const std::string& text, platform::PromptButtons,
                                platform::PromptIcon) override {
        std::cerr << "message: " << text << "\n";
        return platform::PromptAnswer::Ok;
    }
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
};

template <size_t N>
bool Put(char (&field)[N], const std::string& utf8, const char* what) {
    common::SjisResult r = common::Utf8ToSjis(utf8);
    if (!r.ok || !common::SetFieldText(field, r.text)) {
        std::cerr << "cannot store " << what << " in its field\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> arg;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            std::cerr << "unexpected argument " << argv[i] << "\n";
            return 2;
        }
        arg[argv[i] + 2] = argv[i + 1];
    }
    for (const char* k :
         {"pop3", "smtp", "login", "from-name", "from-address", "to-name", "to-address", "title", "text"}) {
        if (!arg.count(k)) {
            std::cerr << "missing --" << k << "\n";
            return 2;
        }
    }
    std::string password;
    std::getline(std::cin, password);

    wingtap::SenderSettings sender;
    std::memset(&sender, 0, sizeof sender);
    wingtap::SendRequest request;
    std::memset(&request, 0, sizeof request);
    bool ok = Put(sender.pop3Server, arg["pop3"], "pop3") && Put(sender.smtpServer, arg["smtp"], "smtp") &&
              Put(sender.loginName, arg["login"], "login") && Put(sender.password, password, "password") &&
              Put(sender.senderName, arg["from-name"], "from-name") &&
              Put(sender.senderAddress, arg["from-address"], "from-address") &&
              Put(request.recipientName, arg["to-name"], "to-name") &&
              Put(request.recipientAddress, arg["to-address"], "to-address") &&
              Put(request.title, arg["title"], "title") && Put(request.textFile, arg["text"], "text") &&
              (!arg.count("attach") || Put(request.attachFile, arg["attach"], "attach"));
    std::fill(password.begin(), password.end(), '\0');
    if (!ok) return 2;

    StderrPrompt prompt;
    wingtap::CMailSession session(prompt);
    if (arg.count("receive-ms")) {
        platform::TcpTimeLimits limits;
        limits.receiveMs = std::stoi(arg["receive-ms"]);
        session.SetTimeLimits(limits);
    }
    int result = arg.count("attach") ? session.SendMultipartMail(sender, request)
                                     : session.SendPlainMail(sender, request);
    std::memset(sender.password, 0, sizeof sender.password);
    std::printf("%d\n", result);
    return result > 0 ? 0 : 1;
}
