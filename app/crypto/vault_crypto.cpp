/*
 * Wraps the vault key and other data in authenticated envelopes and opens them again. createDevice
 * makes a version 2 keyring that holds just a recovery copy of the vault key; changePassword adds
 * a password copy and turns it into version 1, the one unlock accepts. unlock and recover each
 * obtain a wrapping key, from the password or from typed text, and meet in openKey, which decrypts
 * and checks the size. Malformed input raises MessageFailure, while a failed derivation or
 * authentication raises CryptoFailure.
 */
#include "crypto/vault_crypto.h"

#include "crypto/base64.h"
#include "core/failures.h"

#include <QUuid>
#include <sodium.h>

namespace {

// Argon2id cost: three passes over 67108864 bytes, which is 64 MiB. kdfParameters writes these
// values and isVaultKdf accepts no others, so changing them makes unlock refuse existing keyrings.
constexpr unsigned long long kOpsLimit = 3;
constexpr std::size_t kMemLimit = 67108864;
constexpr std::size_t kNonceBytes = VaultCrypto::kNonceBytes;
constexpr std::size_t kTagBytes = VaultCrypto::kTagBytes;
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
// Leaves out I, O, l, 0 and 1, which are easy to confuse when read or typed.
constexpr char kPasswordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%&*+-=?";

QString jsonText(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

const std::string& requireText(const Json& envelope, const char* key) {
    const auto it = envelope.find(key);
    if (it == envelope.end() || !it->is_string()) throw MessageFailure(QStringLiteral("Envelope inválido."));
    return it->get_ref<const std::string&>();
}

// The root and recovery labels differ in their prefix, so a password copy moved into the recovery
// slot fails authentication even under the right key.
QString rootLabel(const QString& userId, const QString& keyId) {
    return QStringLiteral("fv:root:1:%1:%2").arg(userId, keyId);
}

QString recoveryLabel(const QString& userId, const QString& keyId) {
    return QStringLiteral("fv:recovery:1:%1:%2").arg(userId, keyId);
}

QByteArray utf8(const QString& label) {
    return label.toUtf8();
}

} // namespace

Json VaultCrypto::kdfParameters() {
    return Json{{"algorithm", "argon2id13"}, {"ops", kOpsLimit}, {"memory", kMemLimit}};
}

bool VaultCrypto::isVaultKdf(const Json& kdf) {
    // derive uses the constants, not the keyring's numbers, so other costs must be refused here.
    // The size test rejects a fourth member.
    return kdf.is_object() && kdf.size() == 3 && jsonMember(kdf, "algorithm") == "argon2id13" &&
           jsonIsInteger(jsonMember(kdf, "ops"), static_cast<long long>(kOpsLimit)) &&
           jsonIsInteger(jsonMember(kdf, "memory"), static_cast<long long>(kMemLimit));
}

SecureKey VaultCrypto::derive(const QString& password, QByteArrayView salt) const {
    // crypto_pwhash gets no salt length and reads 16 bytes, so a shorter salt would be read past
    // its end.
    if (static_cast<std::size_t>(salt.size()) != kSaltBytes) throw MessageFailure(QStringLiteral("Salt inválido."));
    const SecretBytes secret = SecretBytes::utf8(password);
    SecureKey key = SecureKey::allocate();
    const int result = key.write([&](std::span<unsigned char, SecureKey::kSize> out) {
        return crypto_pwhash(out.data(), out.size(), reinterpret_cast<const char*>(secret.data()), secret.size(),
                             reinterpret_cast<const unsigned char*>(salt.data()), kOpsLimit, kMemLimit,
                             crypto_pwhash_ALG_ARGON2ID13);
    });
    if (result != 0) throw CryptoFailure();
    return key;
}

Json VaultCrypto::encrypt(QByteArrayView plaintext, const SecureKey& key, const QString& label) const {
    unsigned char nonce[kNonceBytes];
    // At 24 bytes, random nonces are long enough not to repeat in practice, so no counter has to
    // be kept.
    randombytes_buf(nonce, sizeof nonce);
    const QByteArray ad = utf8(label);
    // The tag follows the ciphertext: a 32-byte key seals to 48 bytes, an empty plaintext to 16.
    std::vector<unsigned char> sealed(static_cast<std::size_t>(plaintext.size()) + kTagBytes);
    unsigned long long sealedLength = 0;
    const int result = key.read([&](std::span<const unsigned char, SecureKey::kSize> k) {
        return crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data(), &sealedLength, reinterpret_cast<const unsigned char*>(plaintext.data()),
            static_cast<unsigned long long>(plaintext.size()), reinterpret_cast<const unsigned char*>(ad.data()),
            static_cast<unsigned long long>(ad.size()), nullptr, nonce, k.data());
    });
    if (result != 0) throw CryptoFailure();
    // The label is left out of the envelope, so whoever opens it must rebuild the same text from
    // the ids.
    Json envelope = jsonObjectWithRoom(4);
    envelope["version"] = 1;
    envelope["algorithm"] = "xchacha20poly1305";
    envelope["nonce"] = toPublicBase64(nonce);
    envelope["ciphertext"] = toPublicBase64(std::span<const unsigned char>(sealed.data(), sealedLength));
    return envelope;
}

Json VaultCrypto::encrypt(const SecureKey& plaintextKey, const SecureKey& key, const QString& label) const {
    return plaintextKey.read([&](std::span<const unsigned char, SecureKey::kSize> bytes) {
        return encrypt(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), key, label);
    });
}

SecretBytes VaultCrypto::decrypt(const Json& envelope, const SecureKey& key, const QString& label) const {
    return key.read([&](KeyBytes bytes) { return decrypt(envelope, bytes, label); });
}

SecretBytes VaultCrypto::decrypt(const Json& envelope, KeyBytes key, const QString& label) const {
    if (!envelope.is_object() || !jsonIsInteger(jsonMember(envelope, "version"), 1) ||
        jsonMember(envelope, "algorithm") != "xchacha20poly1305")
        throw MessageFailure(QStringLiteral("Versão criptográfica inválida."));
    const std::string& nonceText = requireText(envelope, "nonce");
    const std::string& sealedText = requireText(envelope, "ciphertext");
    // Refuse oversized payloads from their text length before decoding anything.
    if (sealedText.size() > sodium_base64_ENCODED_LEN(kMaxCiphertext, sodium_base64_VARIANT_ORIGINAL))
        throw MessageFailure(QStringLiteral("Envelope inválido."));
    // Nonce and ciphertext are public, so the fast decoder serves.
    const std::vector<unsigned char> nonce = fromPublicBase64(nonceText);
    const std::vector<unsigned char> sealed = fromPublicBase64(sealedText);
    // The text limit is slightly loose: 1398104 characters pass it and can decode to 1048578
    // bytes, two over the maximum, so the size is checked again. Fewer than 16 bytes would make
    // the subtraction below wrap round.
    if (nonce.size() != kNonceBytes || sealed.size() < kTagBytes || sealed.size() > kMaxCiphertext)
        throw MessageFailure(QStringLiteral("Envelope inválido."));

    const QByteArray ad = utf8(label);
    SecretBytes plaintext(sealed.size() - kTagBytes);
    unsigned long long plaintextLength = 0;
    // The tag covers ciphertext and label, so a wrong key, another label or one changed byte all
    // end in the same failure.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &plaintextLength, nullptr, sealed.data(),
                                                   sealed.size(), reinterpret_cast<const unsigned char*>(ad.data()),
                                                   static_cast<unsigned long long>(ad.size()), nonce.data(),
                                                   key.data()) != 0)
        throw CryptoFailure();
    plaintext.resize(plaintextLength);
    return plaintext;
}

bool VaultCrypto::sameRecoveryCopy(const Json& keyring, const Json& other) {
    const Json& recovery = jsonMember(keyring, "recovery");
    // Without the object test, two keyrings that both lack a recovery copy would compare equal.
    return recovery.is_object() && recovery == jsonMember(other, "recovery");
}

QString VaultCrypto::itemAAD(const QString& userId, const QString& itemId, const QString& keyId, qint64 revision) {
    // With the revision in the label, an older ciphertext cannot pass as a newer one: ids u1, i7
    // and k3 at revision 4 give fv:item:1:u1:i7:k3:4.
    return QStringLiteral("fv:item:1:%1:%2:%3:%4").arg(userId, itemId, keyId, QString::number(revision));
}

SecureKey VaultCrypto::openKey(const Json& envelope, const SecureKey& key, const QString& label) const {
    SecretBytes plaintext = decrypt(envelope, key, label);
    if (plaintext.size() != SecureKey::kSize) throw MessageFailure(QStringLiteral("Chave do cofre inválida."));
    return SecureKey::copyAndWipe(plaintext.span());
}

SecureKey VaultCrypto::unlock(const QString& password, const QString& userId, const Json& keyring) const {
    // A version 2 keyring has no password copy yet and is refused here, before the costly
    // derivation.
    if (!keyring.is_object() || !jsonIsInteger(jsonMember(keyring, "version"), 1) ||
        !isVaultKdf(jsonMember(keyring, "kdf")))
        throw MessageFailure(QStringLiteral("Parâmetros de derivação inválidos."));
    const auto salt = keyring.find("salt");
    if (salt == keyring.end() || !salt->is_string()) throw MessageFailure(QStringLiteral("Salt inválido."));
    const SecretBytes saltBytes = fromBase64(salt->get_ref<const std::string&>());
    if (saltBytes.size() != kSaltBytes) throw MessageFailure(QStringLiteral("Salt inválido."));
    const SecureKey passwordKey = derive(password, saltBytes.view());
    // There is no separate password check: a wrong password derives a wrong key, and decrypt
    // throws CryptoFailure.
    return openKey(jsonMember(keyring, "wrapped"), passwordKey, rootLabel(userId, jsonText(keyring, "key_id")));
}

SecureKey VaultCrypto::recover(const QString& recoveryKeyText, const QString& userId, const Json& keyring) const {
    SecretBytes decoded;
    try {
        // Shown and printed in groups of four, the key may be typed back with spaces or line breaks.
        QString compact = recoveryKeyText;
        compact.removeIf([](QChar character) { return character.isSpace(); });
        decoded = fromBase64(compact.toStdString());
    } catch (const MessageFailure&) {
        throw MessageFailure(QStringLiteral("Chave de recuperação inválida."));
    }
    if (decoded.size() != SecureKey::kSize) throw MessageFailure(QStringLiteral("Chave de recuperação inválida."));
    const SecureKey recoveryKey = SecureKey::copyAndWipe(decoded.span());
    if (!keyring.is_object()) throw MessageFailure(QStringLiteral("Chave do cofre inválida."));
    // The version is not tested, because version 1 and version 2 keyrings both carry this copy.
    return openKey(jsonMember(keyring, "recovery"), recoveryKey, recoveryLabel(userId, jsonText(keyring, "key_id")));
}

VaultCrypto::NewVault VaultCrypto::createDevice(const QString& userId) const {
    SecureKey vaultKey = SecureKey::random();
    // The recovery key lives on just in the returned text; the keyring holds what it sealed, not
    // the key, so the caller must show or save the text.
    const SecureKey recoveryKey = SecureKey::random();
    const QString keyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json keyring;
    keyring["version"] = 2;
    keyring["key_id"] = keyId.toStdString();
    keyring["recovery"] = encrypt(vaultKey, recoveryKey, recoveryLabel(userId, keyId));
    QString recoveryText = recoveryKey.read([](std::span<const unsigned char, SecureKey::kSize> bytes) {
        return toBase64(std::span<const unsigned char>(bytes));
    });
    return {std::move(keyring), std::move(recoveryText), std::move(vaultKey)};
}

Json VaultCrypto::changePassword(const QString& newPassword, const QString& userId, const Json& keyring,
                                 const SecureKey& vaultKey) const {
    // size() counts UTF-16 units, so seven emoji of two units each already reach 14.
    if (newPassword.size() < 14 || newPassword.size() > 256)
        throw MessageFailure(QStringLiteral("Use entre 14 e 256 caracteres na senha do cofre."));
    const Json version = keyring.is_object() ? jsonMember(keyring, "version") : Json();
    if (!(jsonIsInteger(version, 1) || jsonIsInteger(version, 2)) || vaultKey.isNull())
        throw MessageFailure(QStringLiteral("Chave do cofre inválida."));
    unsigned char salt[kSaltBytes];
    randombytes_buf(salt, sizeof salt);
    const SecureKey passwordKey = derive(newPassword, QByteArrayView(salt, sizeof salt));
    Json next;
    next["version"] = 1;
    next["key_id"] = jsonMember(keyring, "key_id");
    next["kdf"] = kdfParameters();
    next["salt"] = toBase64(std::span<const unsigned char>(salt)).toStdString();
    next["wrapped"] = encrypt(vaultKey, passwordKey, rootLabel(userId, jsonText(keyring, "key_id")));
    // The recovery copy is carried over untouched, so the old recovery key still works. The vault
    // key itself stays the same, so data sealed under it needs no new encryption.
    next["recovery"] = jsonMember(keyring, "recovery");
    return next;
}

QString VaultCrypto::pairingCode(const QString& publicKeyText, const QString& requestId) {
    // The request id comes first in the text although it is the second parameter; both sides must
    // hash the same order to show the same code.
    const QByteArray input = QStringLiteral("fv:pair:1:%1:%2").arg(requestId, publicKeyText).toUtf8();
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<unsigned long long>(input.size()), nullptr, 0);
    // 8 bytes: matching a code shown for another key takes a second preimage of 64 bits.
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), 8).toHex()).toUpper();
    // Eight bytes make 16 digits: 3FA90C12B7E4D856 becomes 3FA9-0C12-B7E4-D856.
    return hex.mid(0, 4) + u'-' + hex.mid(4, 4) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4);
}

QString VaultCrypto::generate() const {
    // Minus one drops the terminating zero, leaving 68 characters. randombytes_uniform picks among
    // them without modulo bias, so 24 picks give about 146 bits.
    constexpr std::uint32_t alphabetSize = sizeof kPasswordAlphabet - 1;
    QString password;
    password.reserve(24);
    for (int i = 0; i < 24; ++i)
        password.append(QLatin1Char(kPasswordAlphabet[randombytes_uniform(alphabetSize)]));
    return password;
}

SecureKey VaultCrypto::secureCopy(std::span<unsigned char> bytes) const {
    if (bytes.size() != SecureKey::kSize) {
        // Refused bytes are wiped too, so the caller has nothing to clear after the exception.
        sodium_memzero(bytes.data(), bytes.size());
        throw MessageFailure(QStringLiteral("Chave do cofre inválida."));
    }
    return SecureKey::copyAndWipe(bytes);
}
