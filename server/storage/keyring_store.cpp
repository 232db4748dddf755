/*
 * Holds one keyring row per account. initialize creates it, replace changes its contents, and
 * registerTrustKey fills in a trust key that is still null. The first and last of these put their
 * condition inside the SQL and learn from the number of changed rows whether they took effect.
 */
#include "storage/keyring_store.h"

#include "storage/database.h"

KeyringStore::KeyringStore(Connection& connection)
    : m_connection(connection) {}

std::optional<StoredKeyring> KeyringStore::find(const std::string& accountId) {
    auto query = m_connection.prepare(
        "SELECT keyring, key_id, credential_revision, last_operation_id, trust_key FROM keyrings WHERE account_id = ?");
    query.bind(accountId);
    if (!query.step()) return std::nullopt;
    return StoredKeyring{query.text(0), query.text(1), query.integer(2), query.optionalText(3), query.optionalText(4)};
}

bool KeyringStore::initialize(const std::string& accountId, const std::string& json, const std::string& keyId,
                              const std::string& trustKey) {
    m_connection
        .prepare("INSERT INTO keyrings(account_id, keyring, key_id, credential_revision, trust_key) "
                 "VALUES(?, ?, ?, 1, ?) ON CONFLICT(account_id) DO NOTHING")
        .bind(accountId)
        .bind(json)
        .bind(keyId)
        .bind(trustKey)
        .run();
    // A conflict changes no row and so gives false, leaving the existing keyring as it was. The
    // count belongs to the latest write on the connection, so no other write may come between.
    return m_connection.changes() == 1;
}

bool KeyringStore::registerTrustKey(const std::string& accountId, const std::string& trustKey) {
    // Testing for null within the update leaves no gap between check and write, so of two
    // registrations only the first succeeds.
    m_connection.prepare("UPDATE keyrings SET trust_key = ? WHERE account_id = ? AND trust_key IS NULL")
        .bind(trustKey)
        .bind(accountId)
        .run();
    return m_connection.changes() == 1;
}

// The key id and trust key stay as they are. The revision is stored as given, without a
// comparison, and an account with no keyring is left without one and without an error.
void KeyringStore::replace(const std::string& accountId, const std::string& json, std::int64_t credentialRevision,
                           const std::string& operationId) {
    m_connection
        .prepare("UPDATE keyrings SET keyring = ?, credential_revision = ?, last_operation_id = ? WHERE account_id = ?")
        .bind(json)
        .bind(credentialRevision)
        .bind(operationId)
        .bind(accountId)
        .run();
}
