/*
 * Puts libsodium's sealed boxes behind exceptions and wiped buffers. Sealing needs just the
 * receiver's public key, while opening takes both halves of the pair, because the box's nonce is
 * derived from the public keys; BoxKeyPair::open passes its own two halves to openSealedBox.
 */
#include "crypto/sealed_box.h"

#include "core/failures.h"
#include "crypto/base64.h"

#include <sodium.h>

static_assert(BoxKeyPair::kPublicKeySize == crypto_box_PUBLICKEYBYTES);
static_assert(SecureKey::kSize == crypto_box_SECRETKEYBYTES);

BoxKeyPair BoxKeyPair::generate() {
    BoxKeyPair pair;
    pair.m_secret = SecureKey::allocate();
    // The callback stores the public half through the captured pair while the secret half goes
    // into guarded memory, writable just for this call.
    pair.m_secret.write([&pair](std::span<unsigned char, SecureKey::kSize> secret) {
        crypto_box_keypair(pair.m_public.data(), secret.data());
    });
    return pair;
}

QString BoxKeyPair::publicKeyText() const {
    return toBase64(std::span<const unsigned char>(m_public));
}

void BoxKeyPair::release() noexcept {
    m_secret.release();
    m_public.fill(0);
}

SecretBytes BoxKeyPair::open(std::span<const unsigned char> sealed) const {
    if (isNull()) throw CryptoFailure();
    return openSealedBox(sealed, m_public, m_secret);
}

std::vector<unsigned char> sealToPublicKey(std::span<const unsigned char> content,
                                           std::span<const unsigned char> publicKey) {
    if (publicKey.size() != crypto_box_PUBLICKEYBYTES) throw MessageFailure(QStringLiteral("Chave pública inválida."));
    // A box is 48 bytes longer than its content, a one-off 32-byte public key plus a 16-byte tag,
    // so 100 bytes seal to 148.
    std::vector<unsigned char> sealed(content.size() + crypto_box_SEALBYTES);
    if (crypto_box_seal(sealed.data(), content.data(), content.size(), publicKey.data()) != 0) throw CryptoFailure();
    return sealed;
}

SecretBytes openSealedBox(std::span<const unsigned char> sealed,
                          std::span<const unsigned char, BoxKeyPair::kPublicKeySize> publicKey,
                          const SecureKey& secretKey) {
    // Must come before the unsigned subtraction below, where 47 - 48 would wrap to a huge size.
    // Exactly 48 bytes is a box with empty content.
    if (sealed.size() < crypto_box_SEALBYTES) throw CryptoFailure();
    SecretBytes content(sealed.size() - crypto_box_SEALBYTES);
    const int opened = secretKey.read([&](std::span<const unsigned char, SecureKey::kSize> secret) {
        return crypto_box_seal_open(content.data(), sealed.data(), sealed.size(), publicKey.data(), secret.data());
    });
    if (opened != 0) throw CryptoFailure();
    return content;
}
