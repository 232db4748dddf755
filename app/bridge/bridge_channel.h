#pragma once
// The keys of one browser connection. The browser names its public key (X25519, kept for its
// profile); the app answers with a key pair made for this connection alone, and both sides derive
// a key for each direction (libsodium's key exchange, the app as server). Every later message is
// sealed with the vault's AEAD under its direction's key and numbered: each side takes only the
// next number, so nothing can be replayed, dropped or reordered unseen, and nothing of one
// connection opens in another.

#include "core/json.h"
#include "crypto/secure_key.h"
#include "crypto/vault_crypto.h"

#include <QString>

class BridgeChannel {
public:
    // The keys agreed with browserPublicKey (Base64 of 32 bytes); a MessageFailure for anything else.
    BridgeChannel(const VaultCrypto& crypto, const QString& browserPublicKey);
    Q_DISABLE_COPY(BridgeChannel)

    const QString& appPublicKey() const { return m_appPublicKey; }
    const QString& browserPublicKey() const { return m_browserPublicKey; }
    // The code both sides show before the person connects the browser for the first time.
    QString pairingCode() const;

    // {"counter", "envelope"} of the next message to the browser; a MessageFailure, using up no
    // number, when it would not fit in one frame.
    Json seal(const Json& message);
    // The next message from the browser; a CryptoFailure when it is not sealed under this
    // connection's key with the next number, a MessageFailure when its shape is wrong.
    Json open(const Json& sealed);

private:
    const VaultCrypto& m_crypto;
    QString m_browserPublicKey;
    QString m_appPublicKey;
    SecureKey m_receiveKey;
    SecureKey m_sendKey;
    qint64 m_sent = 0;
    qint64 m_received = 0;
};
