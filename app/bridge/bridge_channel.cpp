/*
 * Agrees on the two keys of a connection in the constructor, then seals and opens numbered
 * messages with them. Each direction has its own key and its own counter, starting from 0, so the
 * first message each way carries 1. A constructor that throws leaves no channel behind, so an
 * existing channel has its keys.
 */
#include "bridge/bridge_channel.h"

#include "bridge/bridge_frames.h"
#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_bytes.h"

#include <sodium.h>

namespace {

// Ties a sealed message to its direction and number: the app's third message gets
// "fv:bridge:1:app:3".
QString label(const char* direction, qint64 counter) {
    return QStringLiteral("fv:bridge:1:%1:%2").arg(QLatin1String(direction)).arg(counter);
}

} // namespace

BridgeChannel::BridgeChannel(const VaultCrypto& crypto, const QString& browserPublicKey)
    : m_crypto(crypto)
    , m_browserPublicKey(browserPublicKey) {
    static_assert(crypto_kx_SESSIONKEYBYTES == SecureKey::kSize);
    const QString invalid = QStringLiteral("Chave do navegador inválida.");
    // The key exchange reads a fixed number of bytes from the decoded key, so any other length
    // must be turned away before that call.
    const std::optional<std::size_t> size = base64DecodedSize(browserPublicKey.toStdString());
    if (size != crypto_kx_PUBLICKEYBYTES) throw MessageFailure(invalid);
    const std::vector<unsigned char> browserKey = fromPublicBase64(browserPublicKey.toStdString());
    unsigned char appPublic[crypto_kx_PUBLICKEYBYTES];
    SecretBytes appSecret(crypto_kx_SECRETKEYBYTES);
    crypto_kx_keypair(appPublic, appSecret.data());
    SecretBytes receive(crypto_kx_SESSIONKEYBYTES);
    SecretBytes send(crypto_kx_SESSIONKEYBYTES);
    // As the server, the app gets its receiving key first and its sending key second. A non-zero
    // result means the browser's key was unacceptable.
    const int agreed =
        crypto_kx_server_session_keys(receive.data(), send.data(), appPublic, appSecret.data(), browserKey.data());
    appSecret.wipe();
    if (agreed != 0) throw MessageFailure(invalid);
    m_receiveKey = SecureKey::copyAndWipe(receive.span());
    m_sendKey = SecureKey::copyAndWipe(send.span());
    m_appPublicKey = toBase64(std::span<const unsigned char>(appPublic));
}

QString BridgeChannel::pairingCode() const {
    return VaultCrypto::pairingCode(m_browserPublicKey, m_appPublicKey);
}

Json BridgeChannel::seal(const Json& message) {
    // The message may carry a password: its text is wiped once sealed.
    std::string text = dumpJson(message);
    // What the frame adds around the ciphertext's Base64: the envelope's members and the counter.
    constexpr std::size_t kEnvelopeRoom = 256;
    // With the 64 KiB limit this is (65536 - 256) / 4 * 3 - 16 = 48944 bytes: Base64 turns 3 bytes
    // into 4 characters, and the AEAD adds a 16-byte tag.
    constexpr std::size_t kMaxPlaintext =
        (kMaxBridgeMessage - kEnvelopeRoom) / 4 * 3 - crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (text.size() > kMaxPlaintext) {
        sodium_memzero(text.data(), text.size());
        throw MessageFailure(QStringLiteral("Mensagem grande demais."));
    }
    const qint64 counter = ++m_sent;
    Json envelope = m_crypto.encrypt(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), m_sendKey,
                                     label("app", counter));
    sodium_memzero(text.data(), text.size());
    return Json{{"counter", counter}, {"envelope", std::move(envelope)}};
}

Json BridgeChannel::open(const Json& sealed) {
    const qint64 expected = m_received + 1;
    if (!jsonIsInteger(jsonMember(sealed, "counter"), expected)) throw CryptoFailure();
    const SecretBytes text = m_crypto.decrypt(jsonMember(sealed, "envelope"), m_receiveKey, label("browser", expected));
    // Moves on only after decryption succeeded, so a message that fails to open does not use up
    // the expected number.
    m_received = expected;
    return parseJsonObject(text.text());
}
