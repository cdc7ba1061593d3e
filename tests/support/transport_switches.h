// The mail transport settings as the test tools take them on their command
// lines (UTF-8 texts, stored as Shift-JIS like the settings file keeps them):
//
//   --smtp-mode plain|starttls|tls   --pop3-mode plain|starttls|tls
//   --auth none|auto|plain|login     --auth-user NAME   --ca-file FILE
//   --no-pop3-login                  --allow-clear-auth
//
// The AUTH password never comes from a switch: the tools read it from
// standard input, so it stays out of the process listing.
#pragma once

#include <map>
#include <string>

#include "common/sjis.h"
#include "wingtap/store/mail_transport.h"

namespace testsupport {

// A flag without a value: true when name is one (and t now has it).
inline bool TakeTransportFlag(const std::string& name, wingtap::MailTransportSettings& t) {
    if (name == "--no-pop3-login") {
        t.popBeforeSmtp = false;
    } else if (name == "--allow-clear-auth") {
        t.allowClearAuth = true;
    } else {
        return false;
    }
    return true;
}

enum class SwitchTaken { No, Yes, BadValue };

// A switch with a value: Yes when taken, No when name is not a transport
// switch, BadValue when the value is not one of its own.
inline SwitchTaken TakeTransportSwitch(const std::string& name, const std::string& value,
                                       wingtap::MailTransportSettings& t) {
    using wingtap::SmtpAuthMethod;
    using wingtap::TransportMode;
    static const std::map<std::string, TransportMode> kModes = {
        {"plain", TransportMode::Plain}, {"starttls", TransportMode::StartTls}, {"tls", TransportMode::Tls}};
    static const std::map<std::string, SmtpAuthMethod> kMethods = {{"none", SmtpAuthMethod::None},
                                                                   {"auto", SmtpAuthMethod::Auto},
                                                                   {"plain", SmtpAuthMethod::Plain},
                                                                   {"login", SmtpAuthMethod::Login}};
    if (name == "--smtp-mode" || name == "--pop3-mode") {
        auto it = kModes.find(value);
        if (it == kModes.end()) return SwitchTaken::BadValue;
        (name == "--smtp-mode" ? t.smtpMode : t.pop3Mode) = it->second;
    } else if (name == "--auth") {
        auto it = kMethods.find(value);
        if (it == kMethods.end()) return SwitchTaken::BadValue;
        t.smtpAuth = it->second;
    } else if (name == "--auth-user" || name == "--ca-file") {
        common::SjisResult r = common::Utf8ToSjis(value);
        if (!r.ok) return SwitchTaken::BadValue;
        (name == "--auth-user" ? t.authUser : t.extraCaFile) = r.text;
    } else {
        return SwitchTaken::No;
    }
    return SwitchTaken::Yes;
}

// The AUTH password as read (UTF-8) into t (Shift-JIS); false when it does not convert.
inline bool TakeAuthPassword(const std::string& utf8, wingtap::MailTransportSettings& t) {
    common::SjisResult r = common::Utf8ToSjis(utf8);
    t.authPassword = r.ok ? r.text : std::string();
    return r.ok;
}

}  // namespace testsupport
