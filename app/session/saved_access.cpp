/*
 * Builds the saved access record and reads it back. record() writes null for a part that is
 * absent, and the readers take null as "not saved", except savedVaultKey(), which throws. The
 * vault key travels as Base64 text in an ordinary string, which is why SavedKeyWipe clears that
 * text when the scope of the record ends.
 */
#include "session/saved_access.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/vault_crypto.h"

#include <sodium.h>

Json SavedAccess::record() const {
    Json record = Json::object();
    record["version"] = 1;
    record["uid"] = userId.toStdString();
    record["email"] = email.toStdString();
    record["token"] = token.toStdString();
    record["ring"] = keyring.value_or(Json());
    record["root"] = vaultKey && !vaultKey->isNull()
                         ? Json(vaultKey->read([](std::span<const unsigned char, SecureKey::kSize> bytes) {
                               return std::string(toSecretBase64(bytes).text());
                           }))
                         : Json();
    record["recovery"] = recoveryBackup ? Json(recoveryBackup->toStdString()) : Json();
    return record;
}

SavedKeyWipe::~SavedKeyWipe() {
    // The record may have been emptied, or hold no key text, by the time the scope ends; then
    // there is nothing to clear.
    if (!m_record || !m_record->is_object()) return;
    const auto root = m_record->find("root");
    if (root == m_record->end() || !root->is_string()) return;
    // Taken by reference: wiping a copy would leave the record's own text in memory.
    std::string& text = root->get_ref<std::string&>();
    sodium_memzero(text.data(), text.size());
}

bool hasSavedVaultKey(const Json& record) {
    return !jsonMember(record, "root").is_null();
}

SecureKey savedVaultKey(const VaultCrypto& crypto, const Json& record) {
    const MessageFailure invalid(QStringLiteral("Chave local inválida."));
    const Json& root = jsonMember(record, "root");
    if (!root.is_string()) throw invalid;
    SecretBytes bytes;
    try {
        bytes = fromBase64(root.get_ref<const std::string&>());
    } catch (const MessageFailure&) {
        // Undecodable text ends in the same failure as a missing key or a wrong length.
        throw invalid;
    }
    if (bytes.size() != SecureKey::kSize) throw invalid;
    return crypto.secureCopy(bytes.span());
}

const Json& savedKeyId(const Json& record) {
    return jsonMember(jsonMember(record, "ring"), "key_id");
}

std::optional<QString> savedRecoveryBackup(const Json& record) {
    const Json& recovery = jsonMember(record, "recovery");
    if (!recovery.is_string()) return std::nullopt;
    return QString::fromStdString(recovery.get<std::string>());
}
