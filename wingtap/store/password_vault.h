// Where the POP3 and SMTP AUTH passwords live when the transport settings say
// useKeyring: a vault (the desktop keyring in the program; a fake in tests).
// The files keep their password fields, empty, while the vault holds them.
//
// A vault item is named by the server and the user it signs in to and the
// protocol ("pop3", "smtp"); the vault adds the program's name. Texts are
// UTF-8 (the settings' Shift-JIS converted).
#pragma once

#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "common/secret_wipe.h"
#include "common/sjis.h"
#include "wingtap/store/mail_transport.h"
#include "wingtap/store/sender_settings.h"

namespace wingtap {

enum class VaultStatus {
    Ok,           // found, stored or removed
    NotFound,     // no such item
    Locked,       // the vault is locked and nobody may be asked to unlock it
    Unavailable,  // no vault on this desktop (no Secret Service)
    Failed,       // any other failure, or no answer in time
};

struct VaultAnswer {
    VaultStatus status = VaultStatus::Failed;
    std::string secret;   // UTF-8; only with a lookup's Ok
    std::string problem;  // UTF-8, one line, unless Ok; never holds the secret

    VaultAnswer() = default;
    VaultAnswer(VaultStatus s, std::string problemText = {}) : status(s), problem(std::move(problemText)) {}
    VaultAnswer(VaultAnswer&&) = default;
    VaultAnswer& operator=(VaultAnswer&&) = default;
    ~VaultAnswer() { common::WipeBytes(secret.data(), secret.size()); }
    bool ok() const { return status == VaultStatus::Ok; }
};

struct VaultKey {
    std::string server;
    std::string user;
    std::string protocol;
    bool operator==(const VaultKey&) const = default;
};

class IPasswordVault {
public:
    virtual ~IPasswordVault() = default;
    // Never waits for a person: a locked vault answers Locked.
    virtual VaultAnswer Lookup(const VaultKey& key) = 0;
    // Stores or replaces the item. The vault may ask a person to unlock it
    // when one started the work (never in an unattended run).
    virtual VaultAnswer Store(const VaultKey& key, std::string_view secret) = 0;
    virtual VaultAnswer Remove(const VaultKey& key) = 0;
};

// The item of the POP3 login: the POP3 server and login name.
inline VaultKey Pop3VaultKey(const SenderSettings& sender) {
    return {common::SjisToUtf8Lossy(common::FieldText(sender.pop3Server)),
            common::SjisToUtf8Lossy(common::FieldText(sender.loginName)), "pop3"};
}

// The item of the SMTP AUTH password: the SMTP server and the AUTH user (the
// login name when that is empty).
inline VaultKey SmtpVaultKey(const SenderSettings& sender, const MailTransportSettings& transport) {
    const std::string_view user = transport.authUser.empty() ? common::FieldText(sender.loginName)
                                                             : std::string_view(transport.authUser);
    return {common::SjisToUtf8Lossy(common::FieldText(sender.smtpServer)), common::SjisToUtf8Lossy(user),
            "smtp"};
}

// Stores secretSjis (a settings field's Shift-JIS) under key, as UTF-8.
VaultAnswer StoreInVault(IPasswordVault& vault, const VaultKey& key, std::string_view secretSjis);

// The Shift-JIS form of a secret the vault gave, for a settings field of
// maxBytes: false with problem (UTF-8) when it holds a character Shift-JIS
// cannot, or is longer (a password cut short would be a wrong one).
bool VaultSecretToSjis(std::string_view secretUtf8, size_t maxBytes, std::string& sjis, std::string& problem);

}  // namespace wingtap
