// "Wingtap --transport": the transport settings from a terminal.
//
//   Wingtap --transport                 prints the settings, one key=value line each
//   Wingtap --transport key=value ...   sets them, with the dialog's checks, and saves
//
// Keys and values (UTF-8 on the terminal, Shift-JIS in the file):
//
//   smtp-security     none | starttls | tls
//   pop3-security     none | starttls | tls
//   auth              none | auto | plain | login | xoauth2 | oauthbearer
//   clear-auth        on | off   (AUTH over a connection without encryption)
//   auth-user         text (empty: the POP3 login name)
//   pop3-login        on | off   (the POP3 login before each send)
//   password-command  command text (empty: the stored passwords)
//   token-command     command text (XOAUTH2 and OAUTHBEARER)
//   ca-file           path of a PEM file (empty: the system's store alone)
//   keyring           on | off
//   auth-password=-   the SMTP AUTH password: one line read from standard input
//   pop3-password=-   the POP3 password: one line read from standard input
//
// A password is taken only from standard input, never from the arguments
// (where every user of the machine could read it) and is never printed: the
// printed lines hold no secret, and they can be given back as arguments as
// they are. Nothing is saved unless every argument passes.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "wingtap/store/mail_transport.h"

namespace wingtap {

class CWingtapDoc;

inline constexpr char kTransportSwitch[] = "--transport";
inline constexpr int kTransportExitOk = 0;
inline constexpr int kTransportExitRefused = 2;

// The settings as printed: "key=value\n" lines in the order of the list above
// (passwords left out), UTF-8.
std::string TransportSettingsLines(const MailTransportSettings& t);

// What the arguments ask for, checked.
struct TransportArguments {
    bool ok = false;
    std::string problem;  // UTF-8, unless ok
    MailTransportSettings transport;
    bool readAuthPassword = false;  // "auth-password=-", in the order given
    bool readPop3Password = false;  // "pop3-password=-"
    bool authPasswordFirst = true;  // both given: which one is the first line
};

// Applies args ("key=value" each) to a copy of current and checks the result
// as the dialog does on OK: lengths in Shift-JIS bytes, characters Shift-JIS
// cannot hold, a certificate file that is not there, a command that cannot be
// split, a token mechanism without a token command.
TransportArguments ParseTransportArguments(const std::vector<std::string>& args,
                                           const MailTransportSettings& current);

// Problems of settings about to be taken over, as the dialog and the command
// line check them (UTF-8; empty when there is none). caFileChanged: the
// certificate file was typed now (one kept from before is not checked again).
std::string TransportSettingsProblem(const MailTransportSettings& t, bool caFileChanged);

// Reads one password line (UTF-8, without its line end); nullopt at the end
// of the input. what names the password ("SMTP 認証のパスワード").
using PasswordReader = std::function<std::optional<std::string>(std::string_view what)>;

// The whole switch on a loaded document: prints (no args) or sets and saves.
// Returns kTransportExitOk, or kTransportExitRefused with the message on err.
int RunTransportCommand(CWingtapDoc& doc, const std::vector<std::string>& args, const PasswordReader& read,
                        std::ostream& out, std::ostream& err);

// The lines of "--help" about the switch (UTF-8).
std::string TransportHelpText();

}  // namespace wingtap
