// The desktop keyring: passwords kept by the session's Secret Service (GNOME
// Keyring, KWallet, KeePassXC ...) through libsecret, for the programs that
// keep passwords there (linked by Wingtap only).
//
// An item is found by four attributes: the program, the server, the user and
// the protocol. Items stored by other tools with the same attributes (for
// example "secret-tool store program Wingtap server ... user ... protocol
// pop3") are found as well: the schema's name is not matched.
//
// Every call is synchronous, returns within its time limit (the pending D-Bus
// call is cancelled then) and never blocks on a person unless it is allowed
// to: a lookup without mayPrompt reports a locked item as Locked instead of
// asking the Secret Service to unlock it, which would show an unlock prompt
// and wait for it. Secrets are copied out of libsecret's memory and wiped
// there; KeyringResult wipes its copy when it ends.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::chrono::milliseconds kKeyringLimit = std::chrono::seconds(10);

// The attributes of an item (UTF-8).
struct KeyringKey {
    std::string program;
    std::string server;
    std::string user;
    std::string protocol;
};

enum class KeyringStatus {
    Ok,         // found (secret filled), stored or removed
    NotFound,   // no item with these attributes
    Locked,     // the item or the keyring is locked and no prompt was allowed (or it was dismissed)
    NoService,  // no session bus, or no Secret Service on it
    TimedOut,   // no answer within the limit
    Failed,     // any other error (see problem)
};

struct KeyringCall {
    std::chrono::milliseconds limit = kKeyringLimit;
    // The Secret Service may show its unlock prompt (only where a person
    // started the call and waits for it).
    bool mayPrompt = false;
};

struct KeyringResult {
    KeyringStatus status = KeyringStatus::Failed;
    std::string secret;   // UTF-8 as stored; only with a lookup's Ok
    std::string problem;  // UTF-8, one line, unless Ok; never holds the secret

    KeyringResult() = default;
    KeyringResult(KeyringResult&& other) noexcept;
    KeyringResult& operator=(KeyringResult&& other) noexcept;
    KeyringResult(const KeyringResult&) = delete;
    KeyringResult& operator=(const KeyringResult&) = delete;
    ~KeyringResult() { Wipe(); }
    bool ok() const { return status == KeyringStatus::Ok; }
    void Wipe();
};

// The secret of the item with these attributes (the most recently stored one
// when several match).
KeyringResult KeyringLookup(const KeyringKey& key, const KeyringCall& call = {});

// Stores secret (UTF-8) under these attributes in the default keyring,
// replacing an item with the same attributes. label is what keyring managers
// show for it.
KeyringResult KeyringStore(const KeyringKey& key, std::string_view label, std::string_view secret,
                           const KeyringCall& call = {});

// Removes the items with these attributes; NotFound when there were none.
KeyringResult KeyringRemove(const KeyringKey& key, const KeyringCall& call = {});

// One line for the user on a status other than Ok (UTF-8), e.g.
// "キーリングがロックされています".
std::string KeyringStatusText(KeyringStatus status);

}  // namespace platform
