#pragma once
// The app's single cryptographic service: key derivation, the one envelope format bound to a
// label, the vault keyring (create, unlock, recover, re-wrap), the pairing code and the password
// generator. It holds no keys and no state; every SecureKey it returns belongs to the caller.

#include "crypto/secret_bytes.h"
#include "crypto/secure_key.h"
#include "core/json.h"

#include <QByteArrayView>
#include <QString>

class VaultCrypto {
public:
    // Sealed payloads larger than this (ciphertext with its tag) are refused before opening.
    static constexpr std::size_t kMaxCiphertext = 1048576;
    static constexpr std::size_t kTagBytes = 16;
    static constexpr std::size_t kNonceBytes = 24;
    static constexpr std::size_t kSaltBytes = 16;

    using KeyBytes = std::span<const unsigned char, SecureKey::kSize>;

    struct NewVault {
        Json keyring;
        QString recoveryKeyText;
        SecureKey vaultKey;
    };

    // Requires libsodium to be initialised already.
    VaultCrypto() = default;
    Q_DISABLE_COPY(VaultCrypto)

    [[nodiscard]] SecureKey derive(const QString& password, QByteArrayView salt) const;
    Json encrypt(QByteArrayView plaintext, const SecureKey& key, const QString& label) const;
    Json encrypt(const SecureKey& plaintextKey, const SecureKey& key, const QString& label) const;
    [[nodiscard]] SecretBytes decrypt(const Json& envelope, const SecureKey& key, const QString& label) const;
    // The same with the key already readable: a batch of envelopes is opened inside one
    // SecureKey::read, which must never span a wait.
    [[nodiscard]] SecretBytes decrypt(const Json& envelope, KeyBytes key, const QString& label) const;

    // The one key derivation of the vault, as a keyring names it: {"algorithm", "ops", "memory"}.
    static Json kdfParameters();
    // True for the one key derivation a keyring may name, its members in any order.
    static bool isVaultKdf(const Json& kdf);

    // Whether two keyrings carry the same "recovery" envelope, member for member. Nothing but the
    // vault's creation makes that envelope, so a keyring offered with another one is refused.
    static bool sameRecoveryCopy(const Json& keyring, const Json& other);

    static QString itemAAD(const QString& userId, const QString& itemId, const QString& keyId, qint64 revision);
    static QByteArray bytes(const QString& text) { return text.toUtf8(); }

    [[nodiscard]] SecureKey unlock(const QString& password, const QString& userId, const Json& keyring) const;
    [[nodiscard]] SecureKey recover(const QString& recoveryKeyText, const QString& userId, const Json& keyring) const;
    NewVault createDevice(const QString& userId) const;
    Json changePassword(const QString& newPassword, const QString& userId, const Json& keyring,
                        const SecureKey& vaultKey) const;

    // Four groups of four upper-case hexadecimal digits over the request id and the public key.
    static QString pairingCode(const QString& publicKeyText, const QString& requestId);
    QString generate() const;

    // A key holding a copy of bytes; the caller's bytes are wiped.
    [[nodiscard]] SecureKey secureCopy(std::span<unsigned char> bytes) const;
    [[nodiscard]] SecureKey randomKey() const { return SecureKey::random(); }

private:
    SecureKey openKey(const Json& envelope, const SecureKey& key, const QString& label) const;
};
