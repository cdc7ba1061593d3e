#include "wingtap/store/password_vault.h"

namespace wingtap {

namespace {

void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

}  // namespace

VaultAnswer StoreInVault(IPasswordVault& vault, const VaultKey& key, std::string_view secretSjis) {
    common::SjisResult utf8 = common::SjisToUtf8(secretSjis);
    if (!utf8.ok) {
        Wipe(utf8.text);
        return {VaultStatus::Failed, "パスワードを UTF-8 に変換できません"};
    }
    VaultAnswer answer = vault.Store(key, utf8.text);
    Wipe(utf8.text);
    return answer;
}

bool VaultSecretToSjis(std::string_view secretUtf8, size_t maxBytes, std::string& sjis,
                       std::string& problem) {
    common::SjisResult converted = common::Utf8ToSjis(secretUtf8);
    if (!converted.ok) {
        Wipe(converted.text);
        problem = "キーリングのパスワードに Shift-JIS で表せない文字があります";
        return false;
    }
    if (converted.text.size() > maxBytes) {
        Wipe(converted.text);
        problem = "キーリングのパスワードが " + std::to_string(maxBytes) + " バイトを超えています";
        return false;
    }
    Wipe(sjis);
    sjis.swap(converted.text);
    return true;
}

}  // namespace wingtap
