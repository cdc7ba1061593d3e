// Sends one mail through CMailSession, for the integration tests against real
// POP3 and SMTP servers. Texts are given in UTF-8 and converted to Shift-JIS;
// the password is read from the first line of standard input and the SMTP
// AUTH password (empty: the same) from the second, so neither appears in a
// process listing. Prints the send result; exit status 0 when the mail was
// delivered (result greater than 0), 1 when not, 2 on bad arguments. Messages
// the session returns for the user go to standard error, each after
// "message: ", and so does the transcript of the dialogue (passwords masked)
// with --transcript.
//
//   mail_send_tool --pop3 HOST:PORT --smtp HOST:PORT --login NAME
//                  --from-name N --from-address A --to-name N --to-address A
//                  --title T --text FILE [--attach FILE] [--receive-ms MS]
//                  [--connect-ms MS] [--transcript]
//                  [--smtp-mode plain|starttls|tls] [--pop3-mode plain|starttls|tls]
//                  [--no-pop3-login] [--auth none|auto|plain|login]
//                  [--auth-user NAME] [--allow-clear-auth] [--ca-file FILE]
//                  [--count N]  < password [LF auth password]
//
// --count sends the same mail N times, each through a session of its own as
// a group send does (one result line each); the exit status is 0 when all
// were delivered.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/transport_switches.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/store/sender_settings.h"

namespace {

template <size_t N>
bool Put(char (&field)[N], const std::string& utf8, const char* what) {
    common::SjisResult r = common::Utf8ToSjis(utf8);
    if (!r.ok || !common::SetFieldText(field, r.text)) {
        std::cerr << "cannot store " << what << " in its field\n";
        return false;
    }
    return true;
}

// The number printed for one mail: the bytes written when it was sent, 0 when
// nothing was sent, minus the code of the step that failed.
int PrintedResult(const wingtap::MailSendResult& r) {
    using Outcome = wingtap::MailSendResult::Outcome;
    switch (r.outcome) {
        case Outcome::Sent: return static_cast<int>(r.bytesWritten);
        case Outcome::NotSent: break;
        case Outcome::EnvelopeFailed: return -static_cast<int>(r.envelope);
        case Outcome::EndFailed: return -static_cast<int>(r.end);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> arg;
    bool transcript = false;
    wingtap::MailTransportSettings transport;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--transcript") == 0) {
            transcript = true;
            continue;
        }
        if (testsupport::TakeTransportFlag(argv[i], transport)) continue;
        if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) {
            std::cerr << "unexpected argument " << argv[i] << "\n";
            return 2;
        }
        testsupport::SwitchTaken taken = testsupport::TakeTransportSwitch(argv[i], argv[i + 1], transport);
        if (taken == testsupport::SwitchTaken::BadValue) {
            std::cerr << "bad value of " << argv[i] << "\n";
            return 2;
        }
        if (taken == testsupport::SwitchTaken::No) arg[argv[i] + 2] = argv[i + 1];
        ++i;
    }
    for (const char* k :
         {"pop3", "smtp", "login", "from-name", "from-address", "to-name", "to-address", "title", "text"}) {
        if (!arg.count(k)) {
            std::cerr << "missing --" << k << "\n";
            return 2;
        }
    }
    std::string password, authPassword;
    std::getline(std::cin, password);
    std::getline(std::cin, authPassword);
    const bool authPasswordOk = testsupport::TakeAuthPassword(authPassword, transport);
    std::fill(authPassword.begin(), authPassword.end(), '\0');
    if (!authPasswordOk) {
        std::cerr << "cannot convert the AUTH password\n";
        return 2;
    }
    const int count = arg.count("count") ? std::stoi(arg["count"]) : 1;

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

    platform::TcpTimeLimits limits;
    if (arg.count("receive-ms")) limits.receiveMs = std::stoi(arg["receive-ms"]);
    if (arg.count("connect-ms")) limits.connectMs = std::stoi(arg["connect-ms"]);
    bool allDelivered = true;
    for (int i = 0; i < count; ++i) {
        wingtap::CMailSession session;
        if (transcript) session.SetTranscript(&std::cerr);
        session.SetTimeLimits(limits);
        session.SetTransport(transport);
        const wingtap::MailSendResult result = arg.count("attach")
                                                   ? session.SendMultipartMail(sender, request)
                                                   : session.SendPlainMail(sender, request);
        for (const wingtap::SessionFailure& f : session.Failures())
            std::cerr << "message: " << f.text << "\n";
        std::printf("%d\n", PrintedResult(result));
        std::fflush(stdout);
        allDelivered = allDelivered && result.Sent();
    }
    std::memset(sender.password, 0, sizeof sender.password);
    std::fill(transport.authPassword.begin(), transport.authPassword.end(), '\0');
    return allDelivered ? 0 : 1;
}
