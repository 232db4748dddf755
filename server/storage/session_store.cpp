#include "storage/session_store.h"

#include "security/secret_tokens.h"
#include "storage/database.h"

namespace {
std::int64_t lifetime(bool trusted) {
    return trusted ? SessionStore::kTrustedLifetime : SessionStore::kSignInLifetime;
}
} // namespace

SessionStore::SessionStore(Connection& connection)
    : m_connection(connection) {}

std::string SessionStore::open(const std::string& accountId, const std::string& deviceName, bool trusted,
                               std::int64_t now) {
    m_connection.prepare("DELETE FROM sessions WHERE expires_at <= ?").bind(now).run();
    auto token = newSecretToken();
    m_connection
        .prepare("INSERT INTO sessions(token_hash, account_id, device_name, trusted, created_at, expires_at) "
                 "VALUES(?, ?, ?, ?, ?, ?)")
        .bind(secretHash(token))
        .bind(accountId)
        .bind(deviceName)
        .bind(trusted)
        .bind(now)
        .bind(now + lifetime(trusted))
        .run();
    return token;
}

std::optional<Session> SessionStore::find(const std::string& token, std::int64_t now) {
    auto query = m_connection.prepare(
        "SELECT account_id, device_name, trusted FROM sessions WHERE token_hash = ? AND expires_at > ?");
    auto hash = secretHash(token);
    query.bind(hash).bind(now);
    if (!query.step()) return std::nullopt;
    return Session{std::move(hash), query.text(0), query.text(1), query.integer(2) != 0};
}

void SessionStore::renew(const Session& session, std::int64_t now) {
    m_connection.prepare("UPDATE sessions SET expires_at = ? WHERE token_hash = ?")
        .bind(now + lifetime(session.trusted))
        .bind(session.tokenHash)
        .run();
}

void SessionStore::close(const Session& session) {
    m_connection.prepare("DELETE FROM sessions WHERE token_hash = ?").bind(session.tokenHash).run();
}

void SessionStore::closeAll(const std::string& accountId) {
    m_connection.prepare("DELETE FROM sessions WHERE account_id = ?").bind(accountId).run();
}
