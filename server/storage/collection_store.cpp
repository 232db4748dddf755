/*
 * Stores collections and their member rows, and joins the two when a caller asks what an account
 * can reach. Each member row carries its own sealed key and signature, so a new key means an
 * update() of the collection and a replaceGrant() for each member who stays. Only touch() and
 * update() raise the revision; after addMember, removeMember or replaceGrant the caller must use
 * one of them. Such sequences belong in one Database::transaction, or readers could see new grants
 * beside an old key version.
 */
#include "storage/collection_store.h"

#include "storage/database.h"

namespace {

// Columns 0 to 5 describe the collection and 6 to 9 the member; membershipRow reads them by
// number, so both must change together. The trailing space matters because callers append their
// WHERE clause directly.
const char* const kMembershipColumns =
    "SELECT c.id, c.owner_id, c.kind, c.metadata, c.revision, c.key_version, m.account_id, m.permission, "
    "m.sealed_key, m.signature FROM collection_members m JOIN collections c ON c.id = m.collection_id ";

Membership membershipRow(const Statement& row) {
    return {{row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4), row.integer(5)},
            {row.text(6), row.text(7), {row.text(8), row.text(9)}}};
}

} // namespace

CollectionStore::CollectionStore(Connection& connection)
    : m_connection(connection) {}

std::optional<Collection> CollectionStore::find(const std::string& id) {
    auto query = m_connection.prepare(
        "SELECT id, owner_id, kind, metadata, revision, key_version FROM collections WHERE id = ?");
    query.bind(id);
    if (!query.step()) return std::nullopt;
    return Collection{query.text(0), query.text(1), query.text(2), query.text(3), query.integer(4), query.integer(5)};
}

// Stores the revision and key version just as the caller set them. Adding the owner does not raise
// the revision, so a collection created with revision 1 still has 1 afterwards.
void CollectionStore::create(const Collection& collection, const Grant& ownerGrant, std::int64_t now) {
    m_connection
        .prepare("INSERT INTO collections(id, owner_id, kind, metadata, revision, key_version, created_at) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(collection.id)
        .bind(collection.ownerId)
        .bind(collection.kind)
        .bind(collection.metadataJson)
        .bind(collection.revision)
        .bind(collection.keyVersion)
        .bind(now)
        .run();
    // Comes after the collection's own row, and while the collection has no other members, which
    // gives the owner position 1 and so the first place in members().
    addMember(collection.id, {collection.ownerId, "owner", ownerGrant});
}

// Returns nullopt both when the collection does not exist and when the account is not a member, so
// the two cases look alike to the caller.
std::optional<Membership> CollectionStore::membership(const std::string& collectionId, const std::string& accountId) {
    auto query =
        m_connection.prepare(std::string(kMembershipColumns) + "WHERE m.collection_id = ? AND m.account_id = ?");
    query.bind(collectionId).bind(accountId);
    if (!query.step()) return std::nullopt;
    return membershipRow(query);
}

std::vector<Membership> CollectionStore::memberships(const std::string& accountId) {
    // Sorts by the collection's rowid rather than by when the account joined: someone added today
    // to an old collection sees it ahead of newer ones.
    auto query = m_connection.prepare(std::string(kMembershipColumns) + "WHERE m.account_id = ? ORDER BY c.rowid");
    query.bind(accountId);
    std::vector<Membership> found;
    while (query.step())
        found.push_back(membershipRow(query));
    return found;
}

std::vector<Member> CollectionStore::members(const std::string& collectionId) {
    auto query = m_connection.prepare("SELECT account_id, permission, sealed_key, signature FROM collection_members "
                                      "WHERE collection_id = ? ORDER BY position");
    query.bind(collectionId);
    std::vector<Member> found;
    while (query.step())
        found.push_back({query.text(0), query.text(1), {query.text(2), query.text(3)}});
    return found;
}

// The subquery takes the highest position in this collection plus one, or 1 when it has no
// members. With positions 1, 2 and 4 the next is 5: gaps are not filled, so a newcomer never sorts
// ahead of those present. ?1 is used twice but bound once, which leaves five binds for five
// numbers.
void CollectionStore::addMember(const std::string& collectionId, const Member& member) {
    m_connection
        .prepare("INSERT INTO collection_members(collection_id, account_id, position, permission, sealed_key, "
                 "signature) VALUES(?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM collection_members "
                 "WHERE collection_id = ?1), ?3, ?4, ?5)")
        .bind(collectionId)
        .bind(member.accountId)
        .bind(member.permission)
        .bind(member.grant.sealedKey)
        .bind(member.grant.signature)
        .run();
}

void CollectionStore::removeMember(const std::string& collectionId, const std::string& accountId) {
    m_connection.prepare("DELETE FROM collection_members WHERE collection_id = ? AND account_id = ?")
        .bind(collectionId)
        .bind(accountId)
        .run();
}

// Changes the key and signature but leaves position and permission alone, so a re-key does not
// reorder members. An account that is not a member is skipped without an error.
void CollectionStore::replaceGrant(const std::string& collectionId, const std::string& accountId, const Grant& grant) {
    m_connection
        .prepare(
            "UPDATE collection_members SET sealed_key = ?, signature = ? WHERE collection_id = ? AND account_id = ?")
        .bind(grant.sealedKey)
        .bind(grant.signature)
        .bind(collectionId)
        .bind(accountId)
        .run();
}

// RETURNING gives the value after the update, so revision 7 yields 8 with no second query. A
// missing collection returns no row and throws, which also rolls back a surrounding
// Database::transaction.
std::int64_t CollectionStore::touch(const std::string& collectionId) {
    auto query = m_connection.prepare("UPDATE collections SET revision = revision + 1 WHERE id = ? RETURNING revision");
    query.bind(collectionId);
    if (!query.step()) throw DatabaseError("collection missing for revision");
    return query.integer(0);
}

// Raises the revision itself, so a touch() for the same change would count it twice. Unlike
// touch(), it does not report a missing collection.
void CollectionStore::update(const std::string& collectionId, const std::string& metadataJson,
                             std::int64_t keyVersion) {
    m_connection.prepare("UPDATE collections SET metadata = ?, key_version = ?, revision = revision + 1 WHERE id = ?")
        .bind(metadataJson)
        .bind(keyVersion)
        .bind(collectionId)
        .run();
}
