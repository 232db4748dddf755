#pragma once
// Ed25519 signatures of releases. Every signed message begins with a label naming what it is, so a
// signature made for one thing never passes for another: the feed is signed as
// "fv:update-feed:1:" + its bytes, and each download as "fv:update-download:1:" + version + ":" +
// build + ":" + architecture + ":" + size + ":" + the Base64 BLAKE2b-512 digest of the archive.

#include "crypto/secure_key.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QFile;

namespace release_signing {

inline constexpr qsizetype kPublicKeyBytes = 32;

QByteArray feedMessage(const QByteArray& feedJson);
QByteArray downloadMessage(const QString& version, const QString& build, const QString& architecture, qint64 size,
                           const QByteArray& digest);
// The BLAKE2b-512 digest of an open file's whole content, read in pieces from its start; nothing
// when it cannot be read. Taking the open file, not a path, lets the caller use the very bytes checked.
std::optional<QByteArray> fileDigest(QFile& file);
// True only for a valid signature of message by the holder of publicKey (32 bytes).
[[nodiscard]] bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

} // namespace release_signing

// The key that signs releases: a 32-byte seed kept in guarded memory, stored as one line of Base64
// in a file only its owner may read.
class ReleaseKey {
public:
    static ReleaseKey generate();
    // Reads a key file; a missing, unreadable or malformed one is a MessageFailure.
    static ReleaseKey load(const QString& path);
    // Writes a new key file readable by its owner alone; an existing file is never replaced.
    void save(const QString& path) const;

    QByteArray publicKey() const;
    QByteArray sign(const QByteArray& message) const;

private:
    explicit ReleaseKey(SecureKey seed)
        : m_seed(std::move(seed)) {}
    SecureKey m_seed;
};
