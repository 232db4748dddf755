/*
 * Builds the messages that release signatures cover, digests archives, checks signatures and
 * manages the signing key, all through libsodium, which must be initialised first. A download goes
 * through fileDigest, then downloadMessage, then signing or verifying, so its archive is never
 * loaded whole; the feed is signed over its own bytes. ReleaseKey keeps only the seed and works
 * out the key pair again for each public key or signature.
 */
#include "release/release_signing.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_bytes.h"

#include <QFile>
#include <sodium.h>

namespace release_signing {

namespace {
constexpr qint64 kReadPiece = 1024 * 1024;
}

QByteArray feedMessage(const QByteArray& feedJson) {
    return QByteArrayLiteral("fv:update-feed:1:") + feedJson;
}

QByteArray downloadMessage(const QString& version, const QString& build, const QString& architecture, qint64 size,
                           const QByteArray& digest) {
    // One arg call fills all five places, so a "%1" inside a value is not expanded again, as it
    // would be with chained calls. Version "0.2.0", build "7", "x86_64" and size 123 give
    // "fv:update-download:1:0.2.0:7:x86_64:123:" and then the digest.
    return QStringLiteral("fv:update-download:1:%1:%2:%3:%4:%5")
        .arg(version, build, architecture, QString::number(size), toBase64(digest))
        .toUtf8();
}

std::optional<QByteArray> fileDigest(QFile& file) {
    if (!file.isReadable() || !file.seek(0)) return std::nullopt;
    crypto_generichash_state state;
    // A null key of length 0 selects the plain, unkeyed hash. An empty file skips the loop below
    // and gives the digest of no bytes.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kReadPiece);
        // The file was not at its end, so an empty piece means a failed read; leaving here also
        // keeps the loop from running for ever.
        if (piece.isEmpty()) return std::nullopt;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  static_cast<unsigned long long>(piece.size()));
    }
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), crypto_generichash_BYTES_MAX);
    return digest;
}

bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    // libsodium takes these two as bare pointers of fixed length, so a shorter array would be read
    // past its end. A wrong size counts as a failed check.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace release_signing

namespace {
// A key file holds one line of Base64; anything much longer is not a key file.
constexpr std::size_t kKeyFileLargest = 128;

// The key pair a seed gives; the secret half is wiped when the buffer goes.
struct KeyPair {
    // Both buffers have their full size from the start, because libsodium writes into them without
    // being told their length.
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    SecretBytes secretKey{crypto_sign_SECRETKEYBYTES};
};

// The derivation is deterministic: one seed gives the same pair every time, which is why storing
// the seed alone is enough.
KeyPair keyPair(const SecureKey& seed) {
    KeyPair pair;
    seed.read([&pair](std::span<const unsigned char, SecureKey::kSize> bytes) {
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()), pair.secretKey.data(),
                                 bytes.data());
    });
    return pair;
}
} // namespace

ReleaseKey ReleaseKey::generate() {
    return ReleaseKey(SecureKey::random());
}

ReleaseKey ReleaseKey::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MessageFailure(QStringLiteral("Não foi possível ler a chave de assinatura %1.").arg(path));
    // Read straight into wiped memory: the line is the secret.
    SecretBytes line(kKeyFileLargest);
    const qint64 read = file.read(reinterpret_cast<char*>(line.data()), static_cast<qint64>(kKeyFileLargest));
    // A failed read returns -1 and is treated as an empty line.
    line.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    std::string_view text = line.text();
    // Drops the newline that save writes, and the line endings or spaces an editor may leave.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    try {
        SecretBytes seed = fromBase64(text);
        // The message can be empty because the catch below replaces it with one that names the
        // file.
        if (seed.size() != SecureKey::kSize) throw MessageFailure(QString());
        return ReleaseKey(SecureKey::copyAndWipe(seed.span()));
    } catch (const MessageFailure&) {
        throw MessageFailure(QStringLiteral("A chave de assinatura %1 não está no formato esperado.").arg(path));
    }
}

void ReleaseKey::save(const QString& path) const {
    QFile file(path);
    // NewOnly: a key is never overwritten by accident; the permissions apply as the file is made.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw MessageFailure(QStringLiteral("Não foi possível criar a chave de assinatura %1.").arg(path));
    // The length includes room for a terminator: a 32-byte seed takes 44 characters plus 1, so the
    // finished line is 45 bytes, within the kKeyFileLargest that load reads.
    SecretBytes line(sodium_base64_ENCODED_LEN(SecureKey::kSize, sodium_base64_VARIANT_ORIGINAL));
    m_seed.read([&line](std::span<const unsigned char, SecureKey::kSize> bytes) {
        sodium_bin2base64(reinterpret_cast<char*>(line.data()), line.size(), bytes.data(), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
    });
    line.data()[line.size() - 1] = '\n'; // in place of the terminator
    // Writing only fills Qt's buffer; flush hands it to the system, so that an error such as a
    // full disk is noticed here.
    if (file.write(reinterpret_cast<const char*>(line.data()), static_cast<qint64>(line.size())) !=
            static_cast<qint64>(line.size()) ||
        !file.flush())
        throw MessageFailure(QStringLiteral("Não foi possível gravar a chave de assinatura %1.").arg(path));
}

QByteArray ReleaseKey::publicKey() const {
    return keyPair(m_seed).publicKey;
}

QByteArray ReleaseKey::sign(const QByteArray& message) const {
    const KeyPair pair = keyPair(m_seed);
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The signature's length is not asked for, hence the null pointer: a detached one is always
    // crypto_sign_BYTES long.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), pair.secretKey.data());
    return signature;
}
