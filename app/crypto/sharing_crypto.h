#pragma once
// Moves collection keys between people without the server being able to read or swap them:
// derives the sharing identity from the vault key, checks identity records and computes their
// comparison codes, seals and signs grants and opens them, and seals shared JSON under the
// labels of shared collections and items. Stateless; every SecureKey it returns belongs to the caller.

#include "core/json.h"
#include "crypto/secure_key.h"
#include "crypto/sharing_identity.h"
#include "crypto/vault_crypto.h"

#include <QString>

class SharingCrypto {
public:
    explicit SharingCrypto(const VaultCrypto& crypto)
        : m_crypto(crypto) {}

    [[nodiscard]] SharingIdentity identity(const SecureKey& vaultKey, const QString& userId) const;

    // "fv:identity:1:" + user id + ":" + box key + ":" + sign key, from the record's texts as they stand.
    static QString identityMessage(const Json& record);
    // Fails with "Identidade criptográfica inválida." unless both keys are 32 bytes and the proof verifies.
    static void checkIdentity(const Json& record);
    // The comparison code: 8 groups of 4 upper-case hexadecimal digits; checks the record first.
    [[nodiscard]] static QString fingerprint(const Json& record);

    // {"sealed_key", "signature"}: the collection key sealed to the member, signed by me.
    Json grant(const SharingIdentity& me, const Json& member, const QString& collectionId, qint64 keyVersion,
               const QString& permission, const SecureKey& collectionKey) const;
    static QString grantMessage(const QString& collectionId, qint64 keyVersion, const QString& memberUserId,
                                const QString& permission, const QString& sealedKey);
    // Verifies the owner's identity and signature, opens the sealed key and checks that its content
    // names this collection, key version, member and owner.
    [[nodiscard]] SecureKey openGrant(const SharingIdentity& me, const Json& owner, const Json& collection) const;

    Json encryptJson(const Json& object, const SecureKey& key, const QString& label) const;
    [[nodiscard]] Json decryptJson(const Json& envelope, const SecureKey& key, const QString& label) const;

    static QString itemAAD(const QString& collectionId, const QString& itemId, qint64 keyVersion, qint64 revision);
    static QString collectionAAD(const QString& collectionId, qint64 keyVersion);

private:
    const VaultCrypto& m_crypto;
};
