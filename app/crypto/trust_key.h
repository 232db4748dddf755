#pragma once
// The account's trust key: an Ed25519 key pair derived from the vault key. The server keeps its
// public half, and a session becomes a trusted device only by signing the server's one-use nonce
// with it, so a password and second factor alone never make a device trusted.

#include "crypto/secure_key.h"

#include <QString>

class TrustKey {
public:
    // Derives the key pair of userId's vault; the seed stays in guarded memory.
    TrustKey(const SecureKey& vaultKey, const QString& userId);

    // Base64 of the 32-byte public key, as "trust_key" is registered.
    const QString& publicKeyText() const { return m_publicKeyText; }
    // Base64 of the detached signature over "fv:trust:1:" + user id + ":" + nonce text.
    QString signNonce(const QString& nonce) const;

    static QString nonceMessage(const QString& userId, const QString& nonce);

private:
    QString m_userId;
    SecureKey m_seed;
    QString m_publicKeyText;
};
