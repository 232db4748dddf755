#include "storage/session_store.h"

#include "security/secret_tokens.h"
#include "storage/database.h"

namespace {
std::int64_t lifetime(SessionKind kind) {
    return kind == SessionKind::TrustedDevice ? SessionStore::kTrustedLifetime : SessionStore::kSignInLifetime;
}
} // namespace

SessionStore::SessionStore(Connection& connection)
    : m_connection(connection) {}

std::string SessionStore::open(const std::string& accountId, const std::string& deviceName, SessionKind kind,
                               std::int64_t now) {
    m_connection.prepare("DELETE FROM sessions WHERE expires_at <= ?").bind(now).run();
    auto token = newSecretToken();
    m_connection
        .prepare("INSERT INTO sessions(token_hash, account_id, device_name, trusted, partner, created_at, expires_at) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(secretHash(token))
        .bind(accountId)
        .bind(deviceName)
        .bind(kind == SessionKind::TrustedDevice)
        .bind(kind == SessionKind::Partner)
        .bind(now)
        .bind(now + lifetime(kind))
        .run();
    return token;
}

std::optional<Session> SessionStore::find(const std::string& token, std::int64_t now) {
    auto query = m_connection.prepare(
        "SELECT account_id, device_name, trusted, partner FROM sessions WHERE token_hash = ? AND expires_at > ?");
    auto hash = secretHash(token);
    query.bind(hash).bind(now);
    if (!query.step()) return std::nullopt;
    const auto kind = query.integer(3) != 0   ? SessionKind::Partner
                      : query.integer(2) != 0 ? SessionKind::TrustedDevice
                                              : SessionKind::SignIn;
    return Session{std::move(hash), query.text(0), query.text(1), kind};
}

void SessionStore::renew(const Session& session, std::int64_t now) {
    m_connection.prepare("UPDATE sessions SET expires_at = ? WHERE token_hash = ?")
        .bind(now + lifetime(session.kind))
        .bind(session.tokenHash)
        .run();
}

void SessionStore::close(const Session& session) {
    m_connection.prepare("DELETE FROM sessions WHERE token_hash = ?").bind(session.tokenHash).run();
}

void SessionStore::closeAll(const std::string& accountId) {
    m_connection.prepare("DELETE FROM sessions WHERE account_id = ?").bind(accountId).run();
}
