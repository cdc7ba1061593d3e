#include "wingtap/store/password_vault.h"

#include "common/secret_wipe.h"

namespace wingtap {

namespace {}  // namespace

VaultAnswer StoreInVault(IPasswordVault& vault, const VaultKey& key, std::string_view secretSjis) {
    common::SjisResult utf8 = common::SjisToUtf8(secretSjis);
    if (!utf8.ok) {
        common::WipeSecret(utf8.text);
        return {VaultStatus::Failed, "パスワードを UTF-8 に変換できません"};
    }
    VaultAnswer answer = vault.Store(key, utf8.text);
    common::WipeSecret(utf8.text);
    return answer;
}

bool VaultSecretToSjis(std::string_view secretUtf8, size_t maxBytes, std::string& sjis,
                       std::string& problem) {
    common::SjisResult converted = common::Utf8ToSjis(secretUtf8);
    if (!converted.ok) {
        common::WipeSecret(converted.text);
        problem = "キーリングのパスワードに Shift-JIS で表せない文字があります";
        return false;
    }
    if (converted.text.size() > maxBytes) {
        common::WipeSecret(converted.text);
        problem = "キーリングのパスワードが " + std::to_string(maxBytes) + " バイトを超えています";
        return false;
    }
    common::WipeSecret(sjis);
    sjis.swap(converted.text);
    return true;
}

}  // namespace wingtap
