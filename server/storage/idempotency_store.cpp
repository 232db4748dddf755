/*
 * Remembers the answer given to a request under its account and key, and hands it back while it is
 * younger than kRetention. The request digest is returned along with it but not compared here, so
 * telling a true retry from a different request under the same key is up to the caller.
 */
#include "storage/idempotency_store.h"

#include "storage/database.h"

IdempotencyStore::IdempotencyStore(Connection& connection)
    : m_connection(connection) {}

std::optional<RememberedAnswer> IdempotencyStore::find(const std::string& accountId, const std::string& key,
                                                       std::int64_t now) {
    auto query = m_connection.prepare("SELECT request_digest, status, body FROM idempotent_answers "
                                      "WHERE account_id = ? AND idempotency_key = ? AND created_at > ?");
    // The age test mirrors the deletion in remember: with now at 100000 the cutoff is 13600, and
    // an answer stored at exactly 13600 already counts as gone.
    query.bind(accountId).bind(key).bind(now - kRetention);
    if (!query.step()) return std::nullopt;
    return RememberedAnswer{query.blob(0), static_cast<int>(query.integer(1)), query.text(2)};
}

void IdempotencyStore::remember(const std::string& accountId, const std::string& key, const RememberedAnswer& answer,
                                std::int64_t now) {
    m_connection.prepare("DELETE FROM idempotent_answers WHERE created_at <= ?").bind(now - kRetention).run();
    // Account and key form the primary key, so a second answer under the same pair replaces the
    // whole row and its age starts again from now.
    m_connection
        .prepare("INSERT OR REPLACE INTO idempotent_answers(account_id, idempotency_key, request_digest, status, body, "
                 "created_at) VALUES(?, ?, ?, ?, ?, ?)")
        .bind(accountId)
        .bind(key)
        .bind(answer.requestDigest)
        .bind(answer.status)
        .bind(answer.body)
        .bind(now)
        .run();
}
