// A password vault in memory for tests: items by key, a status that every
// call answers instead (a locked or missing keyring), and the calls made.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "wingtap/store/password_vault.h"

class FakeVault : public wingtap::IPasswordVault {
public:
    struct Call {
        std::string what;  // "lookup", "store", "remove"
        wingtap::VaultKey key;
    };

    // Every call answers this status (Ok: the items decide).
    wingtap::VaultStatus refuseWith = wingtap::VaultStatus::Ok;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> items;
    std::vector<Call> calls;

    // The problem text of a refusal, as the keyring words it.
    std::string Refusal() const {
        switch (refuseWith) {
            case wingtap::VaultStatus::Locked: return "キーリングがロックされています";
            case wingtap::VaultStatus::Unavailable: return "キーリング (Secret Service) が動いていません";
            default: return "refused by the test";
        }
    }

    static std::tuple<std::string, std::string, std::string> Id(const wingtap::VaultKey& k) {
        return {k.server, k.user, k.protocol};
    }
    void Put(const wingtap::VaultKey& key, std::string secret) { items[Id(key)] = std::move(secret); }
    const std::string* Find(const wingtap::VaultKey& key) const {
        auto it = items.find(Id(key));
        return it == items.end() ? nullptr : &it->second;
    }

    wingtap::VaultAnswer Lookup(const wingtap::VaultKey& key) override {
        calls.push_back({"lookup", key});
        if (refuseWith != wingtap::VaultStatus::Ok) return {refuseWith, Refusal()};
        const std::string* s = Find(key);
        if (!s) return {wingtap::VaultStatus::NotFound, "not in the test's vault"};
        wingtap::VaultAnswer a(wingtap::VaultStatus::Ok);
        a.secret = *s;
        return a;
    }
    wingtap::VaultAnswer Store(const wingtap::VaultKey& key, std::string_view secret) override {
        calls.push_back({"store", key});
        if (refuseWith != wingtap::VaultStatus::Ok) return {refuseWith, Refusal()};
        Put(key, std::string(secret));
        return wingtap::VaultAnswer(wingtap::VaultStatus::Ok);
    }
    wingtap::VaultAnswer Remove(const wingtap::VaultKey& key) override {
        calls.push_back({"remove", key});
        if (refuseWith != wingtap::VaultStatus::Ok) return {refuseWith, Refusal()};
        return wingtap::VaultAnswer(items.erase(Id(key)) ? wingtap::VaultStatus::Ok
                                                         : wingtap::VaultStatus::NotFound);
    }
};
