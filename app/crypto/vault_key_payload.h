#pragma once
// The vault key as a trusted device hands it to a new one: {"uid", "request_id", "key_id", "root"},
// sealed to the one-off public key of the new device's request, so the server that carries it
// cannot read it, and bound to the account, the request and the keyring it belongs to.

#include "core/json.h"
#include "crypto/sealed_box.h"
#include "crypto/secure_key.h"

#include <QString>
#include <string_view>

// The Base64 sealed payload for a request's Base64 public key; the vault key's bytes are exposed
// only while it is built.
QString sealVaultKeyPayload(const QString& publicKeyText, const QString& userId, const QString& requestId,
                            const QString& keyId, const SecureKey& vaultKey);

// An opened payload whose key is not to be used before take() has checked what it names.
class ReceivedVaultKey {
public:
    // Opens the Base64 sealed payload with the request's key pair: a CryptoFailure when it was
    // sealed to another key, a MessageFailure when it holds no JSON object. The opened bytes are
    // wiped in every case.
    static ReceivedVaultKey open(const BoxKeyPair& pair, std::string_view sealedText);

    // The key, once the payload names this account, request and keyring (else a MessageFailure with
    // mismatchText) and its "root" is Base64 of exactly 32 bytes (else "Chave inválida.").
    [[nodiscard]] SecureKey take(const QString& userId, const QString& requestId, const Json& keyId,
                                 const QString& mismatchText);

private:
    Json m_userId;
    Json m_requestId;
    Json m_keyId;
    SecureKey m_key; // null when "root" was not a 32-byte key
};
