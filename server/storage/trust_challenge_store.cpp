/*
 * Issues random nonces tied to a session's token hash and redeems them by deleting their rows: the
 * deletion is itself the check.
 */
#include "storage/trust_challenge_store.h"

#include "storage/database.h"

#include <array>
#include <sodium.h>

TrustChallengeStore::TrustChallengeStore(Connection& connection)
    : m_connection(connection) {}

std::string TrustChallengeStore::create(const Bytes& sessionTokenHash, std::int64_t now) {
    // Each create also clears the expired rows of all sessions, which keeps abandoned nonces from
    // piling up.
    m_connection.prepare("DELETE FROM trust_challenges WHERE expires_at <= ?").bind(now).run();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    auto nonce = encodeBase64(bytes);
    // Issued at 1000, a nonce expires at 1300: take accepts it at 1299 and refuses it at 1300.
    m_connection.prepare("INSERT INTO trust_challenges(nonce, token_hash, expires_at) VALUES(?, ?, ?)")
        .bind(nonce)
        .bind(sessionTokenHash)
        .bind(now + kLifetime)
        .run();
    return nonce;
}

bool TrustChallengeStore::take(const std::string& nonce, const Bytes& sessionTokenHash, std::int64_t now) {
    m_connection.prepare("DELETE FROM trust_challenges WHERE nonce = ? AND token_hash = ? AND expires_at > ?")
        .bind(nonce)
        .bind(sessionTokenHash)
        .bind(now)
        .run();
    // Counts the rows of the delete just run, so no other statement may come between. A wrong
    // session deletes nothing and leaves the nonce usable by its own.
    return m_connection.changes() == 1;
}
