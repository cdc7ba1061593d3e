// Sender settings of the engine tests: a sender who signs in to the fake mail
// servers (tests/peers) as alice. Texts are given in Shift-JIS.
#pragma once

#include <string>

#include "common/fixed_text.h"
#include "peers/fake_mail_server.h"
#include "wingtap/store/sender_settings.h"

namespace testsupport {

struct SenderFields {
    std::string name = "Me";  // Shift-JIS
    std::string address = "me@example.jp";
    std::string login = "alice";
    std::string password = "s3cret";
};

// alice as the keyring tests have her: no display name, her own address, the
// password as given (empty: the keyring holds it).
inline SenderFields KeyringAlice(const std::string& password = {}) {
    return {.name = "", .address = "alice@example.jp", .login = "alice", .password = password};
}

// Every other byte of the record is zero.
inline wingtap::SenderSettings SenderOf(const std::string& pop3Server, const std::string& smtpServer,
                                        const SenderFields& f = {}) {
    wingtap::SenderSettings s{};
    common::SetFieldText(s.senderName, f.name);
    common::SetFieldText(s.senderAddress, f.address);
    common::SetFieldText(s.pop3Server, pop3Server);
    common::SetFieldText(s.smtpServer, smtpServer);
    common::SetFieldText(s.loginName, f.login);
    common::SetFieldText(s.password, f.password);
    return s;
}

// The same against both servers of r.
inline wingtap::SenderSettings SenderOf(const peers::MailResponder& r, const SenderFields& f = {}) {
    return SenderOf(r.pop3Address(), r.smtpAddress(), f);
}

}  // namespace testsupport
