/*
 * Issues recovery tokens and resolves them to accounts. Just the hash is stored, so the token
 * returned by create cannot be read back later. Looking a token up does not use it up: single use
 * depends on the caller ending the links with removeAll.
 */
#include "storage/recovery_link_store.h"

#include "security/secret_tokens.h"
#include "storage/database.h"

RecoveryLinkStore::RecoveryLinkStore(Connection& connection)
    : m_connection(connection) {}

std::string RecoveryLinkStore::create(const std::string& accountId, std::int64_t now) {
    // Only expired links are cleared, so an account's earlier live links keep working beside the
    // new one. A link made at 1000 resolves until 2799.
    m_connection.prepare("DELETE FROM recovery_links WHERE expires_at <= ?").bind(now).run();
    auto token = newSecretToken();
    m_connection.prepare("INSERT INTO recovery_links(token_hash, account_id, expires_at) VALUES(?, ?, ?)")
        .bind(secretHash(token))
        .bind(accountId)
        .bind(now + kLifetime)
        .run();
    return token;
}

std::optional<std::string> RecoveryLinkStore::accountOf(const std::string& token, std::int64_t now) {
    auto query = m_connection.prepare("SELECT account_id FROM recovery_links WHERE token_hash = ? AND expires_at > ?");
    query.bind(secretHash(token)).bind(now);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

void RecoveryLinkStore::removeAll(const std::string& accountId) {
    m_connection.prepare("DELETE FROM recovery_links WHERE account_id = ?").bind(accountId).run();
}
