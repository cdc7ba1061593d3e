// The passwords of a send when the transport settings keep them in the
// desktop keyring (useKeyring), and the keyring as Wingtap's password vault.
#pragma once

#include <functional>

#include "wingtap/engine/delivery_failure.h"
#include "wingtap/store/mail_transport.h"
#include "wingtap/store/password_vault.h"
#include "wingtap/store/sender_settings.h"

namespace wingtap {

// The desktop keyring (platform/keyring) behind IPasswordVault, its items
// named with the program "Wingtap". Lookups never prompt; a store may show
// the keyring's unlock prompt unless the process runs unattended
// (platform::Unattended). Every call has the keyring's time limit. One for the
// process; safe from any thread.
IPasswordVault& DesktopKeyringVault();

// How the desktop keyring's calls are waited for: by default on the calling
// thread; the windows set one that keeps their events going meanwhile (a
// store may wait for the keyring's own unlock prompt). Set it before any
// call; runner(call) must run call once and return after it.
void SetKeyringCallRunner(std::function<void(const std::function<void()>&)> runner);

// Fills the passwords a send with these settings signs in with from the vault,
// in the copies the send uses: the POP3 password (with the POP3 login, or as
// the AUTH password when no separate one is set) into sender.password and a
// separate AUTH password into transport.authPassword. Call it on the thread
// that sends: a lookup may take up to the vault's time limit.
//
// Nothing is looked up without useKeyring, with a password command (it gives
// the passwords), for a password that is not used (no POP3 login, AUTH with a
// token or none), or for one the settings hold already: that one is newer
// than the vault's (typed in this run and not yet saved, or kept by the file
// where the vault could not take it). A vault that cannot be asked (locked,
// missing, no answer) for a separate AUTH password leaves the POP3 password to
// sign in, as an empty AUTH password does. A POP3 password that is then in
// neither place, or a password the vault holds that Shift-JIS or its field
// cannot hold, fails the send before any connection: a Final failure whose
// reason names the item and says why.
// Returns kind None when the send may go on.
DeliveryFailure TakePasswordsFromVault(IPasswordVault& vault, SenderSettings& sender,
                                       MailTransportSettings& transport);

}  // namespace wingtap
