// Writes Wingtap's sender settings file "SenderInf.wtp" into a folder, scrambled
// with this build's key and with permissions 0600, for the process tests. The
// six fields are read from standard input, one UTF-8 line each, in the record's
// order: sender name, sender address, SMTP server, POP3 server, login name,
// password; so the password never appears in a process listing. Exit status 0
// when written, 1 when not, 2 on bad arguments or input.
//
//   wingtap_sender_file_tool FOLDER < six lines
#include <cstring>
#include <iostream>
#include <string>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "wingtap/store/sender_settings.h"

namespace {

template <size_t N>
bool Put(char (&field)[N], std::string& utf8) {
    common::SjisResult r = common::Utf8ToSjis(utf8);
    const bool ok = r.ok && common::SetFieldText(field, r.text);
    std::fill(utf8.begin(), utf8.end(), '\0');
    std::fill(r.text.begin(), r.text.end(), '\0');
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wingtap_sender_file_tool FOLDER < six lines\n";
        return 2;
    }
    std::string folder = argv[1];
    if (folder.empty() || folder.back() != '/') folder += '/';

    wingtap::SenderSettings s;
    std::memset(&s, 0, sizeof s);
    std::string line[6];
    for (std::string& l : line) {
        if (!std::getline(std::cin, l)) {
            std::cerr << "six lines expected on standard input\n";
            return 2;
        }
        if (!l.empty() && l.back() == '\r') l.pop_back();
    }
    if (!Put(s.senderName, line[0]) || !Put(s.senderAddress, line[1]) || !Put(s.smtpServer, line[2]) ||
        !Put(s.pop3Server, line[3]) || !Put(s.loginName, line[4]) || !Put(s.password, line[5])) {
        std::cerr << "a value does not fit its field\n";
        return 2;
    }
    std::string bytes =
        wingtap::SenderSettingsToFileBytes(s, wingtap::BuildScrambleKey(wingtap::ScrambleKeySource()));
    std::memset(&s, 0, sizeof s);
    common::FileError err;
    const bool ok = common::AtomicWriteFile(folder + wingtap::kSenderSettingsFileName, bytes, &err, 0600);
    if (!ok) std::cerr << common::FileErrorMessage(err) << "\n";
    return ok ? 0 : 1;
}
