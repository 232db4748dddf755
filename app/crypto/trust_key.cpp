/*
 * Hashes the vault key and user id into a signing seed, then expands that seed whenever the key
 * pair is needed. The constructor keeps the seed and the public key's Base64 text; signNonce
 * expands the same seed again, so its signatures verify against that public key.
 */
#include "crypto/trust_key.h"

#include "crypto/base64.h"

#include <array>
#include <memory>
#include <new>
#include <sodium.h>

namespace {

// expand passes the seed as a bare pointer, so the sizes must agree at compile time.
static_assert(SecureKey::kSize == crypto_sign_SEEDBYTES);

// The expanded signing key exists only in guarded memory and only while it is needed; sodium_free wipes it.
using ExpandedKey = std::unique_ptr<unsigned char, decltype(&sodium_free)>;

ExpandedKey expand(const SecureKey& seed, std::span<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey) {
    ExpandedKey secret(static_cast<unsigned char*>(sodium_malloc(crypto_sign_SECRETKEYBYTES)), &sodium_free);
    if (!secret) throw std::bad_alloc();
    seed.read([&](std::span<const unsigned char, SecureKey::kSize> s) {
        crypto_sign_seed_keypair(publicKey.data(), secret.get(), s.data());
    });
    return secret;
}

} // namespace

TrustKey::TrustKey(const SecureKey& vaultKey, const QString& userId)
    : m_userId(userId)
    , m_seed(SecureKey::allocate()) {
    // The id in the hashed text gives each account its own seed even under one vault key. Changing
    // this text changes the key pair, so a registered public key would stop matching.
    const QByteArray context = (QStringLiteral("fv:trust-key:1:") + userId).toUtf8();
    m_seed.write([&](std::span<unsigned char, SecureKey::kSize> out) {
        vaultKey.read([&](std::span<const unsigned char, SecureKey::kSize> key) {
            crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(context.constData()),
                               static_cast<unsigned long long>(context.size()), key.data(), key.size());
        });
    });
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    (void)expand(m_seed, publicKey);
    m_publicKeyText = toBase64(std::span<const unsigned char>(publicKey));
}

QString TrustKey::nonceMessage(const QString& userId, const QString& nonce) {
    // Both arguments are put in at once, so an id containing %2 stays as it is.
    return QStringLiteral("fv:trust:1:%1:%2").arg(userId, nonce);
}

QString TrustKey::signNonce(const QString& nonce) const {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    const ExpandedKey secret = expand(m_seed, publicKey);
    const QByteArray message = nonceMessage(m_userId, nonce).toUtf8();
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), secret.get());
    return toBase64(std::span<const unsigned char>(signature));
}
