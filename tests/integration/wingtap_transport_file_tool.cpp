// Writes Wingtap's transport settings file "SenderTls.wtp" into a folder,
// scrambled with this build's key and with permissions 0600, for the process
// tests and the mail benchmark. The settings come from the switches of
// support/transport_switches.h; the AUTH password (empty: the POP3 password)
// from the first line of standard input, so it never appears in a process
// listing. Exit status 0 when written, 1 when not, 2 on bad arguments.
//
//   wingtap_transport_file_tool FOLDER [transport switches] < AUTH password
#include <algorithm>
#include <iostream>
#include <string>

#include "common/file_util.h"
#include "support/transport_switches.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/sender_settings.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: wingtap_transport_file_tool FOLDER [switches] < AUTH password\n";
        return 2;
    }
    std::string folder = argv[1];
    if (folder.empty() || folder.back() != '/') folder += '/';
    wingtap::MailTransportSettings t;
    for (int i = 2; i < argc; ++i) {
        if (testsupport::TakeTransportFlag(argv[i], t)) continue;
        if (i + 1 >= argc ||
            testsupport::TakeTransportSwitch(argv[i], argv[i + 1], t) != testsupport::SwitchTaken::Yes) {
            std::cerr << "unexpected argument " << argv[i] << "\n";
            return 2;
        }
        ++i;
    }
    std::string password;
    std::getline(std::cin, password);
    const bool converted = testsupport::TakeAuthPassword(password, t);
    std::fill(password.begin(), password.end(), '\0');
    if (!converted) {
        std::cerr << "cannot convert the AUTH password\n";
        return 2;
    }
    common::FileError err;
    const bool ok = wingtap::SaveMailTransport(folder + wingtap::kMailTransportFileName, t,
                                               wingtap::BuildScrambleKey(wingtap::ScrambleKeySource()), &err);
    std::fill(t.authPassword.begin(), t.authPassword.end(), '\0');
    if (!ok) std::cerr << common::FileErrorMessage(err) << "\n";
    return ok ? 0 : 1;
}
