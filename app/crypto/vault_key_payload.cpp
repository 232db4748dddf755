/*
 * Packs the vault key and the ids it belongs to into sealed JSON, and unpacks it in two steps.
 * open decrypts and keeps what it finds without judging it; take compares the ids first and then
 * the key, so a mismatch is reported ahead of a bad key.
 */
#include "crypto/vault_key_payload.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_json.h"

QString sealVaultKeyPayload(const QString& publicKeyText, const QString& userId, const QString& requestId,
                            const QString& keyId, const SecureKey& vaultKey) {
    const SecretBytes publicKey = fromBase64(publicKeyText.toStdString());
    Json head = Json::object();
    head["uid"] = userId.toStdString();
    head["request_id"] = requestId.toStdString();
    head["key_id"] = keyId.toStdString();
    const SecretBytes payload = jsonWithSecretKey(head, "root", vaultKey);
    return toBase64(std::span<const unsigned char>(sealToPublicKey(payload.span(), publicKey.span())));
}

ReceivedVaultKey ReceivedVaultKey::open(const BoxKeyPair& pair, std::string_view sealedText) {
    const SecretBytes sealed = fromBase64(sealedText);
    Json payload;
    // Declared after payload so that it is destroyed first, while payload still exists; this also
    // holds when decryption or parsing throws.
    const WipeTextMembers wipe(payload);
    {
        const SecretBytes opened = pair.open(sealed.span());
        payload = parseJsonObject(opened.text());
    }
    ReceivedVaultKey received;
    received.m_userId = jsonMember(payload, "uid");
    received.m_requestId = jsonMember(payload, "request_id");
    received.m_keyId = jsonMember(payload, "key_id");
    const Json& root = jsonMember(payload, "root");
    if (root.is_string()) {
        try {
            SecretBytes key = fromBase64(root.get_ref<const std::string&>());
            if (key.size() == SecureKey::kSize) received.m_key = SecureKey::copyAndWipe(key.span());
        } catch (const MessageFailure&) {
            // Not Base64: no key, which take() reports once the ids have been checked.
        }
    }
    return received;
}

SecureKey ReceivedVaultKey::take(const QString& userId, const QString& requestId, const Json& keyId,
                                 const QString& mismatchText) {
    // A null key_id compares equal to a null keyId, so without the string test a payload naming no
    // keyring could match a caller that has none.
    if (m_userId != Json(userId.toStdString()) || m_requestId != Json(requestId.toStdString()) ||
        !m_keyId.is_string() || m_keyId != keyId)
        throw MessageFailure(mismatchText);
    if (m_key.isNull()) throw MessageFailure(QStringLiteral("Chave inválida."));
    return std::move(m_key);
}
