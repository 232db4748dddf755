/*
 * Stores invitations from sending through acceptance until removal. Each store works with the one
 * time given at construction, which sets both the creation time of new rows and the cutoff that
 * the reading methods apply, so it suits a single request rather than a long life. Rows are read
 * through kColumns and invitationRow, which must agree on the column order.
 */
#include "storage/invitation_store.h"

#include "storage/account_store.h"
#include "storage/database.h"

namespace {

const char* const kColumns =
    "SELECT id, collection_id, email, permission, state, accepted_by, box_key, sign_key, proof "
    "FROM invitations ";

Invitation invitationRow(const Statement& row) {
    Invitation invitation{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.optionalText(5), {}};
    // create leaves the three identity columns null and accept fills them together, so testing
    // box_key is enough to know whether an identity is there.
    if (!row.isNull(6)) invitation.identity = PublicIdentity{row.text(6), row.text(7), row.text(8)};
    return invitation;
}

} // namespace

InvitationStore::InvitationStore(Connection& connection, std::int64_t now)
    : m_connection(connection)
    , m_now(now) {}

// Only the id, collection, address and permission are taken from the argument. The state is
// written as pending whatever the argument holds, and an accepting account or identity in it is
// ignored.
void InvitationStore::create(const Invitation& invitation) {
    m_connection.prepare("DELETE FROM invitations WHERE created_at <= ?").bind(m_now - kLifetimeSeconds).run();
    m_connection
        .prepare("INSERT INTO invitations(id, collection_id, email, permission, state, created_at) "
                 "VALUES(?, ?, ?, ?, ?, ?)")
        .bind(invitation.id)
        .bind(invitation.collectionId)
        .bind(normalizedEmail(invitation.email))
        .bind(invitation.permission)
        .bind(kPending)
        .bind(m_now)
        .run();
}

std::optional<Invitation> InvitationStore::find(const std::string& id) {
    auto query = m_connection.prepare(std::string(kColumns) + "WHERE id = ? AND created_at > ?");
    query.bind(id).bind(m_now - kLifetimeSeconds);
    if (!query.step()) return std::nullopt;
    return invitationRow(query);
}

std::vector<Invitation> InvitationStore::forCollection(const std::string& collectionId) {
    return listWhere(std::string(kColumns) + "WHERE collection_id = ? AND created_at > ? ORDER BY rowid", collectionId);
}

std::vector<Invitation> InvitationStore::forEmail(const std::string& email) {
    // Addresses are normalised here just as in create, since the SQL compares them exactly.
    return listWhere(std::string(kColumns) + "WHERE email = ? AND created_at > ? ORDER BY rowid", normalizedEmail(email));
}

// The SQL passed in must have two placeholders in this order: the value to match, then the
// creation cutoff.
std::vector<Invitation> InvitationStore::listWhere(const std::string& sql, const std::string& value) {
    auto query = m_connection.prepare(sql);
    query.bind(value).bind(m_now - kLifetimeSeconds);
    std::vector<Invitation> found;
    while (query.step())
        found.push_back(invitationRow(query));
    return found;
}

// The identity is copied into the row, so a later change to the account's published one does not
// alter it. The row is matched by id alone: state and age are not tested, and an unknown id
// changes nothing.
void InvitationStore::accept(const std::string& id, const std::string& accountId, const PublicIdentity& identity) {
    m_connection
        .prepare("UPDATE invitations SET state = ?, accepted_by = ?, box_key = ?, sign_key = ?, proof = ? WHERE id = ?")
        .bind(kAccepted)
        .bind(accountId)
        .bind(identity.boxKey)
        .bind(identity.signKey)
        .bind(identity.proof)
        .bind(id)
        .run();
}

void InvitationStore::remove(const std::string& id) {
    m_connection.prepare("DELETE FROM invitations WHERE id = ?").bind(id).run();
}
