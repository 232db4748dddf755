/*
 * Opens, finds, renews and ends sessions identified by the hash of their token. open returns the
 * token itself, find turns it back into a Session, and renew, markSeen and close then act on the
 * hash carried in that Session. Device lists work by the separate id instead. Expired rows are
 * ignored when reading and deleted the next time a session is opened.
 */
#include "storage/session_store.h"

#include "core/identifiers.h"
#include "security/secret_tokens.h"
#include "storage/database.h"

namespace {
// How stale "last seen" may grow before a request writes it again.
constexpr std::int64_t kSeenResolution = 60;

// Partner sessions get the short lifetime, like plain sign-ins.
std::int64_t lifetime(SessionKind kind) {
    return kind == SessionKind::TrustedDevice ? SessionStore::kTrustedLifetime : SessionStore::kSignInLifetime;
}

// sessionOf reads these columns by index, so their order must match it, and further columns may
// only be added after them.
const char* const kSessionColumns = "account_id, device_name, trusted, partner, id, last_seen_at";

// A row read with kSessionColumns first.
Session sessionOf(Statement& row, Bytes tokenHash) {
    // The two flags are turned back into one kind, with partner tested first. open sets at most
    // one of them, and neither for a plain sign-in.
    const auto kind = row.integer(3) != 0   ? SessionKind::Partner
                      : row.integer(2) != 0 ? SessionKind::TrustedDevice
                                            : SessionKind::SignIn;
    return Session{std::move(tokenHash), row.text(0), row.text(1), kind, row.text(4), row.integer(5)};
}
} // namespace

SessionStore::SessionStore(Connection& connection)
    : m_connection(connection) {}

std::string SessionStore::open(const std::string& accountId, const std::string& deviceName, SessionKind kind,
                               std::int64_t now) {
    m_connection.prepare("DELETE FROM sessions WHERE expires_at <= ?").bind(now).run();
    auto token = newSecretToken();
    m_connection
        .prepare("INSERT INTO sessions(token_hash, account_id, device_name, trusted, partner, created_at, expires_at, "
                 "id, last_seen_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(secretHash(token))
        .bind(accountId)
        .bind(deviceName)
        .bind(kind == SessionKind::TrustedDevice)
        .bind(kind == SessionKind::Partner)
        .bind(now)
        .bind(now + lifetime(kind))
        .bind(newIdentifier())
        .bind(now)
        .run();
    return token;
}

std::optional<Session> SessionStore::find(const std::string& token, std::int64_t now) {
    auto query = m_connection.prepare(std::string("SELECT ") + kSessionColumns +
                                      " FROM sessions WHERE token_hash = ? AND expires_at > ?");
    // The hash is kept in a variable because it serves twice: to look up the row, and then as the
    // Session's tokenHash, which kSessionColumns does not read.
    auto hash = secretHash(token);
    query.bind(hash).bind(now);
    if (!query.step()) return std::nullopt;
    return sessionOf(query, std::move(hash));
}

// The new expiry counts from now, not from the old one, and its length follows the session's kind.
// A session closed in the meantime matches no row and is not brought back.
void SessionStore::renew(const Session& session, std::int64_t now) {
    m_connection.prepare("UPDATE sessions SET expires_at = ? WHERE token_hash = ?")
        .bind(now + lifetime(session.kind))
        .bind(session.tokenHash)
        .run();
}

void SessionStore::markSeen(const Session& session, std::int64_t now) {
    // The age is judged by the value read into the Session, which saves a query. If last seen at
    // 1000, a request at 1059 writes nothing and one at 1060 updates the row.
    if (now - session.lastSeenAt < kSeenResolution) return;
    m_connection.prepare("UPDATE sessions SET last_seen_at = ? WHERE token_hash = ?")
        .bind(now)
        .bind(session.tokenHash)
        .run();
}

std::vector<Session> SessionStore::trustedDevices(const std::string& accountId, std::int64_t now) {
    auto query = m_connection.prepare(std::string("SELECT ") + kSessionColumns +
                                      ", token_hash FROM sessions WHERE account_id = ? AND trusted = 1 AND "
                                      "expires_at > ? ORDER BY last_seen_at DESC, id");
    // The token hash comes after the six shared columns, hence index 6 below. Sorting by id as
    // well keeps the order steady among devices last seen at the same second.
    query.bind(accountId).bind(now);
    std::vector<Session> sessions;
    while (query.step())
        sessions.push_back(sessionOf(query, query.blob(6)));
    return sessions;
}

bool SessionStore::closeById(const std::string& accountId, const std::string& id) {
    // Matching the account too means that an id belonging to another account ends nothing and
    // gives false. The kind is not tested, so this also closes sessions that trustedDevices does
    // not list.
    m_connection.prepare("DELETE FROM sessions WHERE account_id = ? AND id = ?").bind(accountId).bind(id).run();
    return m_connection.changes() > 0;
}

void SessionStore::close(const Session& session) {
    m_connection.prepare("DELETE FROM sessions WHERE token_hash = ?").bind(session.tokenHash).run();
}

void SessionStore::closeAll(const std::string& accountId) {
    m_connection.prepare("DELETE FROM sessions WHERE account_id = ?").bind(accountId).run();
}
