/*
 * Keeps one row per account in sharing_identities, written whole and read back whole over a
 * borrowed connection.
 */
#include "storage/sharing_identity_store.h"

#include "storage/database.h"

SharingIdentityStore::SharingIdentityStore(Connection& connection)
    : m_connection(connection) {}

void SharingIdentityStore::publish(const std::string& accountId, const PublicIdentity& identity) {
    // A second publish conflicts on account_id and becomes an update of all three columns in one
    // statement, so find never returns a new key beside an old proof.
    m_connection
        .prepare("INSERT INTO sharing_identities(account_id, box_key, sign_key, proof) VALUES(?, ?, ?, ?) "
                 "ON CONFLICT(account_id) DO UPDATE SET box_key = excluded.box_key, sign_key = excluded.sign_key, "
                 "proof = excluded.proof")
        .bind(accountId)
        .bind(identity.boxKey)
        .bind(identity.signKey)
        .bind(identity.proof)
        .run();
}

std::optional<PublicIdentity> SharingIdentityStore::find(const std::string& accountId) {
    auto query = m_connection.prepare("SELECT box_key, sign_key, proof FROM sharing_identities WHERE account_id = ?");
    query.bind(accountId);
    // No row means the account has published nothing.
    if (!query.step()) return std::nullopt;
    return PublicIdentity{query.text(0), query.text(1), query.text(2)};
}
