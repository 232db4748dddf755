#pragma once
// An account's sharing identity, held in memory only: a box key pair that collection keys are
// sealed to, a signature key pair that signs the identity and every grant, and the public record
// published to the server. Derived from the vault key, so every device of the account has it.

#include "core/json.h"
#include "crypto/secure_key.h"

#include <QString>
#include <array>

class SharingIdentity {
public:
    static constexpr std::size_t kPublicKeySize = 32;
    using PublicKey = std::array<unsigned char, kPublicKeySize>;

    SharingIdentity() = default; // holds nothing
    SharingIdentity(PublicKey boxPublic, SecureKey boxSecret, PublicKey signPublic, SecureKey signSeed, Json record);
    SharingIdentity(SharingIdentity&&) noexcept = default;
    SharingIdentity& operator=(SharingIdentity&&) noexcept = default;
    SharingIdentity(const SharingIdentity&) = delete;
    SharingIdentity& operator=(const SharingIdentity&) = delete;

    // The identity record {"user_id", "box_key", "sign_key", "proof"}.
    const Json& record() const { return m_record; }
    QString userId() const;

    const PublicKey& boxPublicKey() const { return m_boxPublic; }
    const SecureKey& boxSecretKey() const { return m_boxSecret; }
    const PublicKey& signPublicKey() const { return m_signPublic; }
    // The 32-byte Ed25519 seed; the expanded signing key exists only for the length of one signature.
    const SecureKey& signSeed() const { return m_signSeed; }

    bool isDisposed() const { return m_boxSecret.isNull() && m_signSeed.isNull(); }
    // Frees both secret keys; the public record stays readable.
    void dispose() noexcept;

private:
    PublicKey m_boxPublic{};
    SecureKey m_boxSecret;
    PublicKey m_signPublic{};
    SecureKey m_signSeed;
    Json m_record;
};
