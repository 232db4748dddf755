/*
 * Derives a user's box and signing keys from the vault key, publishes the public halves in a
 * self-signed record, and passes collection keys on as sealed, signed grants. grant() and
 * openGrant() mirror each other: each checks the other person's record, builds the same
 * grantMessage text and uses the same members inside the box. Seeds and signatures are computed
 * over these exact texts, so a change of format on one side makes existing identities or grants
 * stop matching.
 */
#include "crypto/sharing_crypto.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/sealed_box.h"
#include "crypto/secret_bytes.h"
#include "crypto/secret_json.h"

#include <QStringList>
#include <memory>
#include <sodium.h>

namespace {

constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
// Box and signing keys share the same 32-byte public type and the same SecureKey, so libsodium's
// sizes for both must agree. The signing secret fits because its 32-byte seed is kept, not the
// 64-byte expanded key.
static_assert(SharingIdentity::kPublicKeySize == crypto_box_PUBLICKEYBYTES);
static_assert(SharingIdentity::kPublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(SecureKey::kSize == crypto_box_SECRETKEYBYTES);
static_assert(SecureKey::kSize == crypto_sign_SEEDBYTES);
static_assert(SecureKey::kSize == crypto_box_SEEDBYTES);

MessageFailure invalidIdentity() {
    return MessageFailure(QStringLiteral("Identidade criptográfica inválida."));
}

MessageFailure invalidSignature() {
    return MessageFailure(QStringLiteral("Assinatura de compartilhamento inválida."));
}

QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// The failure is passed as a function so that one helper can report either an identity or a
// signature error, and the exception is built only when needed. The result is a reference, not a
// copy, so object has to outlive it.
const std::string& requireString(const Json& object, const char* key, MessageFailure (*failure)()) {
    const Json& value = jsonMember(object, key);
    if (!value.is_string()) throw failure();
    return value.get_ref<const std::string&>();
}

// Decodes Base64 that must hold exactly size bytes; anything else is the given failure.
SecretBytes decodeExactly(const std::string& base64, std::size_t size, MessageFailure (*failure)()) {
    // Declared outside the try block so that the length can be tested after it. The caller's
    // failure replaces the one from fromBase64, so malformed text and a wrong length look the same
    // to the user.
    SecretBytes bytes;
    try {
        bytes = fromBase64(base64);
    } catch (const MessageFailure&) {
        throw failure();
    }
    if (bytes.size() != size) throw failure();
    return bytes;
}

// The seed of one identity key pair: BLAKE2b keyed with the vault key, written straight into guarded memory.
SecureKey identitySeed(const SecureKey& vaultKey, const char* purpose, const QString& userId) {
    // The purpose keeps the two seeds apart: user u1 gets fv:identity-seed:1:box:u1 for one and
    // fv:identity-seed:1:sign:u1 for the other. Nothing random goes in, so the same vault key and
    // user id give the same identity again, and any change to this text gives a different one.
    const QByteArray input = QStringLiteral("fv:identity-seed:1:%1:%2").arg(QLatin1String(purpose), userId).toUtf8();
    SecureKey seed = SecureKey::allocate();
    seed.write([&](std::span<unsigned char, SecureKey::kSize> out) {
        vaultKey.read([&](std::span<const unsigned char, SecureKey::kSize> key) {
            crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(input.constData()),
                               static_cast<unsigned long long>(input.size()), key.data(), key.size());
        });
    });
    return seed;
}

// Guarded scratch memory for an expanded signing key; sodium_free wipes it.
using GuardedBytes = std::unique_ptr<unsigned char, decltype(&sodium_free)>;

// SecureKey holds exactly 32 bytes, while an expanded Ed25519 secret key takes 64, so it needs a
// block of its own.
GuardedBytes guardedBytes(std::size_t size) {
    GuardedBytes bytes(static_cast<unsigned char*>(sodium_malloc(size)), &sodium_free);
    if (!bytes) throw std::bad_alloc();
    return bytes;
}

std::array<unsigned char, kSignatureBytes> signDetached(const QByteArray& message, const SecureKey& seed) {
    // The seed is expanded afresh for each signature, so the 64-byte form exists only during this
    // call. The public key is a by-product that libsodium insists on writing.
    const GuardedBytes secret = guardedBytes(crypto_sign_SECRETKEYBYTES);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    seed.read([&](std::span<const unsigned char, SecureKey::kSize> s) {
        crypto_sign_seed_keypair(publicKey, secret.get(), s.data());
    });
    std::array<unsigned char, kSignatureBytes> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), secret.get());
    return signature;
}

// Bad Base64 or a length other than 64 bytes throws the given failure, while a well-formed
// signature that does not match returns false, so callers must handle both. The length of
// publicKey is not passed to libsodium; it must already be known to be 32 bytes.
[[nodiscard]] bool verifyDetached(const std::string& signatureBase64, const QByteArray& message,
                                  const SecretBytes& publicKey, MessageFailure (*failure)()) {
    const SecretBytes signature = decodeExactly(signatureBase64, kSignatureBytes, failure);
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()), publicKey.data()) == 0;
}

std::string base64Text(std::span<const unsigned char> bytes) {
    return toBase64(bytes).toStdString();
}

} // namespace

SharingIdentity SharingCrypto::identity(const SecureKey& vaultKey, const QString& userId) const {
    SharingIdentity::PublicKey boxPublic{};
    SecureKey boxSecret = SecureKey::allocate();
    {
        // The inner scope frees this seed as soon as the box pair exists, since the derived secret
        // key is what the identity keeps.
        const SecureKey seed = identitySeed(vaultKey, "box", userId);
        boxSecret.write([&](std::span<unsigned char, SecureKey::kSize> secret) {
            seed.read([&](std::span<const unsigned char, SecureKey::kSize> s) {
                crypto_box_seed_keypair(boxPublic.data(), secret.data(), s.data());
            });
        });
    }

    // Here the seed itself is kept, because signDetached expands it on demand. The expansion below
    // serves just to obtain the public key, and its secret output is dropped at the end of the
    // scope.
    SecureKey signSeed = identitySeed(vaultKey, "sign", userId);
    SharingIdentity::PublicKey signPublic{};
    {
        const GuardedBytes expanded = guardedBytes(crypto_sign_SECRETKEYBYTES);
        signSeed.read([&](std::span<const unsigned char, SecureKey::kSize> s) {
            crypto_sign_seed_keypair(signPublic.data(), expanded.get(), s.data());
        });
    }

    Json record;
    record["user_id"] = userId.toStdString();
    record["box_key"] = base64Text(boxPublic);
    record["sign_key"] = base64Text(signPublic);
    // The message is read back from the record, so the user id and both keys must be set before
    // this line. Signing them together ties the box key to the signing key.
    const auto proof = signDetached(identityMessage(record).toUtf8(), signSeed);
    record["proof"] = base64Text(proof);
    return SharingIdentity(boxPublic, std::move(boxSecret), signPublic, std::move(signSeed), std::move(record));
}

QString SharingCrypto::identityMessage(const Json& record) {
    const Json& userId = jsonMember(record, "user_id");
    const Json& boxKey = jsonMember(record, "box_key");
    const Json& signKey = jsonMember(record, "sign_key");
    // Checks types alone; whether the texts are Base64 of 32 bytes is left to checkIdentity.
    if (!userId.is_string() || !boxKey.is_string() || !signKey.is_string()) throw invalidIdentity();
    return QStringLiteral("fv:identity:1:%1:%2:%3").arg(text(userId), text(boxKey), text(signKey));
}

// The proof is verified with the record's own signing key, so passing shows that its parts belong
// together, not who made it; the comparison code from fingerprint() is there for that. After it
// passes, callers can decode both keys without testing their lengths again.
void SharingCrypto::checkIdentity(const Json& record) {
    const QByteArray message = identityMessage(record).toUtf8();
    (void)decodeExactly(requireString(record, "box_key", invalidIdentity), crypto_box_PUBLICKEYBYTES, invalidIdentity);
    const SecretBytes signKey =
        decodeExactly(requireString(record, "sign_key", invalidIdentity), crypto_sign_PUBLICKEYBYTES, invalidIdentity);
    if (!verifyDetached(requireString(record, "proof", invalidIdentity), message, signKey, invalidIdentity))
        throw invalidIdentity();
}

QString SharingCrypto::fingerprint(const Json& record) {
    checkIdentity(record);
    const QByteArray message = identityMessage(record).toUtf8();
    unsigned char hash[32];
    // No key is given, so two people holding the same record compute the same code.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), nullptr, 0);
    // Half of the 32-byte hash is shown: 16 bytes make 32 digits, cut into groups of 4. Bytes 0a
    // 1b 2c 3d, for example, start the code as 0A1B 2C3D.
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), 16).toHex()).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups.append(hex.mid(i, 4));
    return groups.join(u' ');
}

// The multi-argument arg() fills the places in one pass, so a percent sign inside an id is not
// taken for another place. Ending with the sealed text ties a signature to one particular box;
// sealing the same key again gives different bytes and needs a new signature.
QString SharingCrypto::grantMessage(const QString& collectionId, qint64 keyVersion, const QString& memberUserId,
                                    const QString& permission, const QString& sealedKey) {
    return QStringLiteral("fv:grant:1:%1:%2:%3:%4:%5")
        .arg(collectionId, QString::number(keyVersion), memberUserId, permission, sealedKey);
}

Json SharingCrypto::grant(const SharingIdentity& me, const Json& member, const QString& collectionId, qint64 keyVersion,
                          const QString& permission, const SecureKey& collectionKey) const {
    // Must come first: it keeps the collection key from being sealed to a record whose proof
    // fails, and it guarantees the types and lengths the steps below rely on.
    checkIdentity(member);
    const Json& memberUserId = jsonMember(member, "user_id");
    // A sealed box does not say who made it or what for, so these four members travel inside it
    // beside the key, and openGrant compares them. The permission is not among them; the signature
    // alone covers it.
    Json head;
    head["collection_id"] = collectionId.toStdString();
    head["key_version"] = keyVersion;
    head["user_id"] = memberUserId;
    head["owner_id"] = jsonMember(me.record(), "user_id");
    const SecretBytes content = jsonWithSecretKey(head, "key", collectionKey);

    const SecretBytes boxKey = fromBase64(jsonMember(member, "box_key").get<std::string>());
    const QString sealedKey = toBase64(std::span<const unsigned char>(sealToPublicKey(content.span(), boxKey.span())));

    // Sealing has to precede signing, because the signed message contains the sealed text.
    const QString message = grantMessage(collectionId, keyVersion, text(memberUserId), permission, sealedKey);
    const auto signature = signDetached(message.toUtf8(), me.signSeed());
    Json grant;
    grant["sealed_key"] = sealedKey.toStdString();
    grant["signature"] = base64Text(signature);
    return grant;
}

SecureKey SharingCrypto::openGrant(const SharingIdentity& me, const Json& owner, const Json& collection) const {
    checkIdentity(owner);
    const Json& collectionId = jsonMember(collection, "id");
    const Json& keyVersion = jsonMember(collection, "key_version");
    const Json& permission = jsonMember(collection, "permission");
    // Types are tested before the values are read. A key version written as 3.0 or as text is
    // refused here, not converted.
    if (!collectionId.is_string() || !keyVersion.is_number_integer() || !permission.is_string())
        throw invalidSignature();
    const std::string& sealedKey = requireString(collection, "sealed_key", invalidSignature);
    // The receiver's own id goes into the message, not one taken from the collection, so a grant
    // signed for another member fails verification.
    const QByteArray message = grantMessage(text(collectionId), keyVersion.get<qint64>(), me.userId(), text(permission),
                                            QString::fromStdString(sealedKey))
                                   .toUtf8();
    const SecretBytes ownerSignKey = fromBase64(jsonMember(owner, "sign_key").get<std::string>());
    // The signature is verified before the box is opened, so the secret key is used only on a
    // sealed text that the owner's key signed.
    if (!verifyDetached(requireString(collection, "signature", invalidSignature), message, ownerSignKey,
                        invalidSignature))
        throw invalidSignature();

    const SecretBytes sealed = fromBase64(sealedKey);
    SecretBytes content = openSealedBox(sealed.span(), me.boxPublicKey(), me.boxSecretKey());

    Json parsed;
    // Declared after parsed, so it is destroyed first and wipes the texts while the value still
    // exists, also when a check below throws.
    const WipeTextMembers wipe(parsed);
    parsed = parseJsonObject(content.text());
    content.wipe();
    // Opening proves just that the box was sealed to this key, so the content must name the same
    // sharing: a box made for key version 2 is refused when the collection says 3. The integer
    // test is separate because 3.0 would compare equal to 3.
    if (jsonMember(parsed, "user_id") != jsonMember(me.record(), "user_id") ||
        jsonMember(parsed, "owner_id") != jsonMember(owner, "user_id") ||
        jsonMember(parsed, "collection_id") != collectionId || !jsonMember(parsed, "key_version").is_number_integer() ||
        jsonMember(parsed, "key_version") != keyVersion)
        throw MessageFailure(QStringLiteral("Chave vinculada a outro compartilhamento."));

    const auto keyText = parsed.find("key");
    if (keyText == parsed.end() || !keyText->is_string()) throw MessageFailure(QStringLiteral("Chave inválida."));
    SecretBytes key = decodeExactly(keyText->get_ref<const std::string&>(), SecureKey::kSize,
                                    [] { return MessageFailure(QStringLiteral("Chave inválida.")); });
    // The length is known to be 32 here, and the decoded bytes are zeroed as they move into
    // guarded memory.
    return SecureKey::copyAndWipe(key.span());
}

Json SharingCrypto::encryptJson(const Json& object, const SecureKey& key, const QString& label) const {
    // The temporary buffer lives until the whole expression ends, so the view stays valid during
    // encrypt and the plaintext is wiped right after.
    return m_crypto.encrypt(secretJsonText(object).view(), key, label);
}

Json SharingCrypto::decryptJson(const Json& envelope, const SecureKey& key, const QString& label) const {
    // The decrypted bytes are wiped on return, but the returned value holds its own ordinary
    // strings; a caller that needs them gone can use WipeTextMembers.
    const SecretBytes plaintext = m_crypto.decrypt(envelope, key, label);
    return parseJsonObject(plaintext.text());
}

// Item i1 of collection c1 at key version 2 and revision 5 gives fv:shared-item:1:c1:i1:2:5.
// Encrypting and decrypting must use the same label, so the order of the values is part of the
// format.
QString SharingCrypto::itemAAD(const QString& collectionId, const QString& itemId, qint64 keyVersion, qint64 revision) {
    return QStringLiteral("fv:shared-item:1:%1:%2:%3:%4")
        .arg(collectionId, itemId, QString::number(keyVersion), QString::number(revision));
}

// Collection c1 at key version 2 gives fv:collection:1:c1:2. The different prefix keeps it apart
// from item labels, and with no revision in it the label changes only with the key version.
QString SharingCrypto::collectionAAD(const QString& collectionId, qint64 keyVersion) {
    return QStringLiteral("fv:collection:1:%1:%2").arg(collectionId, QString::number(keyVersion));
}
