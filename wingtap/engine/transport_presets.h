// Settings for providers whose SMTP submission settings are published, offered
// by the encryption dialog. A preset fills the SMTP server and port, the
// encryption, the AUTH mechanism and whether the POP3 login comes first; the
// user name, passwords and commands stay as they are. Wingtap is registered
// with no provider: the OAuth 2.0 presets need a token command that the user
// sets up with the provider's own instructions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wingtap/store/mail_transport.h"

namespace wingtap {

struct TransportPreset {
    const char* name;  // shown in the dialog (UTF-8)
    const char* host;  // nullptr: the host of the current SMTP server field is kept
    uint16_t port;
    TransportMode smtpMode;
    SmtpAuthMethod auth;
    bool popBeforeSmtp;
};

const std::vector<TransportPreset>& TransportPresets();

// The SMTP server field a preset gives, from the field as it is now
// ("host", "host:port", "[v6]:port"): the preset's host (or the current host
// where it has none) and its port.
std::string PresetSmtpServer(const TransportPreset& preset, std::string_view currentServer);

// The settings with a preset's choices applied.
void ApplyPreset(const TransportPreset& preset, MailTransportSettings& t);

}  // namespace wingtap
