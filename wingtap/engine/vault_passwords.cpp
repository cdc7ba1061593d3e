/*
 * Fills the passwords a send still lacks from a password vault, and implements that vault on the
 * desktop keyring. TakePasswordsFromVault works out which passwords the settings call for and
 * writes them into the caller's sender and transport. KeyringVault turns a key into a keyring
 * item, makes the call through Run and converts the result. Run uses one process-wide runner
 * without a lock, which is why it has to be set before the first call.
 */
#include "wingtap/engine/vault_passwords.h"

#include <algorithm>
#include <string>

#include "common/fixed_text.h"
#include "common/secret_wipe.h"
#include "platform/keyring/keyring.h"
#include "platform/unattended.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/send_info_format.h"

namespace wingtap {

namespace {

// A timeout is folded into Failed; the problem text travels separately in FromResult. A value
// outside the enum also counts as Failed, never as Ok.
VaultStatus FromKeyring(platform::KeyringStatus s) {
    switch (s) {
        case platform::KeyringStatus::Ok: return VaultStatus::Ok;
        case platform::KeyringStatus::NotFound: return VaultStatus::NotFound;
        case platform::KeyringStatus::Locked: return VaultStatus::Locked;
        case platform::KeyringStatus::NoService: return VaultStatus::Unavailable;
        case platform::KeyringStatus::TimedOut:
        case platform::KeyringStatus::Failed: return VaultStatus::Failed;
    }
    return VaultStatus::Failed;
}

// Store, Lookup and Remove all build the item's key here, so a change to these fields would leave
// items already stored out of reach.
platform::KeyringKey ToKeyring(const VaultKey& key) {
    return {kSenderExeName, key.server, key.user, key.protocol};
}

VaultAnswer FromResult(platform::KeyringResult&& r) {
    VaultAnswer a(FromKeyring(r.status), r.problem);
    // Swapping hands the secret over without making a further copy of it in memory.
    a.secret.swap(r.secret);
    return a;
}

// A static inside the function exists from its first use, whatever order the files' globals are
// initialized in.
std::function<void(const std::function<void()>&)>& Runner() {
    static std::function<void(const std::function<void()>&)> runner;
    return runner;
}

platform::KeyringResult Run(const std::function<platform::KeyringResult()>& call) {
    platform::KeyringResult result;
    if (Runner()) {
        // The lambda writes to the local result by reference, so the runner must not return before
        // the call has finished.
        Runner()([&] { result = call(); });
    } else {
        result = call();
    }
    return result;
}

class KeyringVault final : public IPasswordVault {
public:
    VaultAnswer Lookup(const VaultKey& key) override {
        return FromResult(Run([&] {
            return platform::KeyringLookup(ToKeyring(key), {platform::kKeyringLimit, false});
        }));
    }
    VaultAnswer Store(const VaultKey& key, std::string_view secret) override {
        const std::string label =
            std::string(kSenderExeName) + " " + key.protocol + " " + key.user + "@" + key.server;
        const bool mayPrompt = !platform::Unattended();
        return FromResult(Run([&] {
            return platform::KeyringStore(ToKeyring(key), label, secret,
                                          {platform::kKeyringLimit, mayPrompt});
        }));
    }
    VaultAnswer Remove(const VaultKey& key) override {
        return FromResult(Run([&] {
            return platform::KeyringRemove(ToKeyring(key), {platform::kKeyringLimit, false});
        }));
    }
};

// "POP3 のパスワード (user@server)"
std::string ItemName(const VaultKey& key) {
    return (key.protocol == "pop3" ? std::string("POP3") : std::string("SMTP AUTH")) + " のパスワード (" +
           key.user + "@" + key.server + ")";
}

DeliveryFailure Refusal(const VaultKey& key, const std::string& problem) {
    DeliveryFailure f;
    f.kind = FailureKind::Final;
    f.reason = "キーリングから " + ItemName(key) + " を取り出せないため送信しませんでした: " + problem;
    f.senderSettings = true;
    return f;
}

}  // namespace

// An empty function brings back direct calls on the calling thread.
void SetKeyringCallRunner(std::function<void(const std::function<void()>&)> runner) {
    Runner() = std::move(runner);
}

IPasswordVault& DesktopKeyringVault() {
    static KeyringVault vault;
    return vault;
}

DeliveryFailure TakePasswordsFromVault(IPasswordVault& vault, SenderSettings& sender,
                                       MailTransportSettings& transport) {
    if (!transport.useKeyring || !transport.passwordCommand.empty()) return {};
    const bool passwordAuth = transport.smtpAuth != SmtpAuthMethod::None && !UsesToken(transport.smtpAuth);

    // The separate AUTH password first: without one the POP3 password signs in.
    if (passwordAuth && transport.authPassword.empty()) {
        const VaultKey key = SmtpVaultKey(sender, transport);
        VaultAnswer found = vault.Lookup(key);
        if (found.ok()) {
            std::string problem;
            // A secret that was found but does not fit stops the send. Falling back to the POP3
            // password here would sign in with a different password than the one stored.
            if (!VaultSecretToSjis(found.secret, kAuthPasswordMax, transport.authPassword, problem))
                return Refusal(key, problem);
        }
        // None in the vault, or the vault cannot be asked: the POP3 password
        // signs in, as the settings say of an empty AUTH password.
    }
    // Worked out only now, because the lookup above may have filled authPassword. With AUTH PLAIN,
    // no POP3 login and an AUTH password found, this is false and the next line returns without a
    // POP3 lookup.
    const bool authFromPop3 = passwordAuth && transport.authPassword.empty();
    if (!transport.popBeforeSmtp && !authFromPop3) return {};
    if (!common::FieldText(sender.password).empty()) return {};

    const VaultKey key = Pop3VaultKey(sender);
    VaultAnswer found = vault.Lookup(key);
    // Unlike the AUTH lookup, there is no other password left to fall back on, so even NotFound
    // refuses the send.
    if (!found.ok()) return Refusal(key, found.problem);
    std::string sjis, problem;
    // One byte of the field is kept back for the terminating null.
    if (!VaultSecretToSjis(found.secret, sizeof sender.password - 1, sjis, problem))
        return Refusal(key, problem);
    common::SetFieldText(sender.password, sjis);
    // The field now holds the password, so the temporary copy is wiped before its memory is
    // released.
    common::WipeSecret(sjis);
    return {};
}

}  // namespace wingtap
