// The trust key a device proves the vault key with: fixed vectors any other client can be held to
// (made with an independent BLAKE2b and Ed25519 implementation), and a signature that verifies
// only for its own nonce and account.

#include "core/json.h"
#include "crypto/base64.h"
#include "crypto/trust_key.h"
#include "fixtures/key_leak_test.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// A member that is missing or not text makes get throw, so a malformed vector file fails the test
// instead of comparing empty strings.
QString qtext(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

bool verifies(const QString& publicKey, const QString& signature, const QString& message) {
    const SecretBytes key = fromBase64(publicKey.toStdString());
    const SecretBytes sig = fromBase64(signature.toStdString());
    const QByteArray text = message.toUtf8();
    // libsodium takes no length for the signature or the key and reads 64 and 32 bytes regardless,
    // so both sizes are checked first and && stops before the call when either is wrong. A result
    // of 0 means the signature is valid.
    return key.size() == crypto_sign_PUBLICKEYBYTES && sig.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(text.constData()),
                                       static_cast<unsigned long long>(text.size()), key.data()) == 0;
}

class TrustKeyTest : public KeyLeakTest {};

TEST_F(TrustKeyTest, MatchesTheFixedVectors) {
    QFile file(QStringLiteral(FV_CRYPTO_VECTORS "/trust_keys.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json vectors = Json::parse(file.readAll().toStdString());
    for (const Json& vector : vectors["trust_keys"]) {
        SecretBytes vaultBytes = fromBase64(vector["vault_key"].get<std::string>());
        const SecureKey vaultKey = SecureKey::copyAndWipe(vaultBytes.span());
        const TrustKey trustKey(vaultKey, qtext(vector["user_id"]));
        EXPECT_EQ(trustKey.publicKeyText(), qtext(vector["trust_key"]));
        // Comparing with fixed text works because Ed25519 signing is deterministic: the same key
        // and message give the same 64 bytes on each run.
        EXPECT_EQ(trustKey.signNonce(qtext(vector["nonce"])), qtext(vector["signature"]));
    }
}

TEST_F(TrustKeyTest, TheSignatureCoversTheAccountAndTheNonce) {
    // The key is random here, so no expected signature can be written down. The test rebuilds the
    // signed message by hand instead.
    const SecureKey vaultKey = SecureKey::random();
    const TrustKey trustKey(vaultKey, QStringLiteral("conta-a"));
    const QString signature = trustKey.signNonce(QStringLiteral("nonce-1"));
    EXPECT_TRUE(verifies(trustKey.publicKeyText(), signature, QStringLiteral("fv:trust:1:conta-a:nonce-1")));
    // Key and signature stay as they were and one part of the message changes at a time, first the
    // nonce and then the account. The passing check above shows that these refusals don't come
    // from a bad size or bad Base64.
    EXPECT_FALSE(verifies(trustKey.publicKeyText(), signature, QStringLiteral("fv:trust:1:conta-a:nonce-2")));
    EXPECT_FALSE(verifies(trustKey.publicKeyText(), signature, QStringLiteral("fv:trust:1:conta-b:nonce-1")));
    // The public key depends on both inputs: another account under the same vault key, or another
    // vault key for the same account, gives another one.
    EXPECT_NE(TrustKey(vaultKey, QStringLiteral("conta-b")).publicKeyText(), trustKey.publicKeyText());
    EXPECT_NE(TrustKey(SecureKey::random(), QStringLiteral("conta-a")).publicKeyText(), trustKey.publicKeyText());
}

} // namespace
