#pragma once
// Sealed boxes (X25519): anyone can seal bytes to a public key, only the holder of the matching
// secret key opens them, and nobody can tell who sealed them. A one-off key pair is how a new
// device receives the vault key; the sharing identity's box key pair receives collection keys.

#include "crypto/secret_bytes.h"
#include "crypto/secure_key.h"

#include <QString>
#include <array>
#include <span>
#include <vector>

class BoxKeyPair {
public:
    static constexpr std::size_t kPublicKeySize = 32;
    using PublicKey = std::array<unsigned char, kPublicKeySize>;

    BoxKeyPair() = default; // holds nothing
    // A fresh pair; the secret key is written straight into guarded memory.
    static BoxKeyPair generate();

    bool isNull() const { return m_secret.isNull(); }
    const PublicKey& publicKey() const { return m_public; }
    // The public key as standard Base64, the form it is sent and compared in.
    QString publicKeyText() const;
    // Frees the secret key; the pair then holds nothing.
    void release() noexcept;

    // Opens bytes sealed to this pair; a CryptoFailure when they were sealed to another key or altered.
    [[nodiscard]] SecretBytes open(std::span<const unsigned char> sealed) const;

private:
    PublicKey m_public{};
    SecureKey m_secret;
};

// Seals content to a 32-byte public key; a MessageFailure "Chave pública inválida." for any other length.
std::vector<unsigned char> sealToPublicKey(std::span<const unsigned char> content,
                                           std::span<const unsigned char> publicKey);
// Opens a sealed box with a key pair given as its two halves; a CryptoFailure when it does not open.
[[nodiscard]] SecretBytes openSealedBox(std::span<const unsigned char> sealed,
                                        std::span<const unsigned char, BoxKeyPair::kPublicKeySize> publicKey,
                                        const SecureKey& secretKey);
