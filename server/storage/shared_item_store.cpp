/*
 * Reads and writes the shared_items rows of one collection at a time, over a connection the store
 * borrows and must not outlive. Reads map columns to values by position. A write is two statements
 * whose order matters: the owner's stored_bytes is adjusted from the envelope still in the table,
 * and only then is that envelope replaced.
 */
#include "storage/shared_item_store.h"

#include "storage/database.h"

SharedItemStore::SharedItemStore(Connection& connection)
    : m_connection(connection) {}

std::vector<SharedItem> SharedItemStore::list(const std::string& collectionId) {
    // The column order is the field order of SharedItem, because the loop below fills it by index.
    // Deleted items come back too, with their flag set.
    auto query = m_connection.prepare("SELECT item_id, revision, key_version, envelope, deleted FROM shared_items "
                                      "WHERE collection_id = ? ORDER BY position");
    query.bind(collectionId);
    std::vector<SharedItem> items;
    while (query.step())
        items.push_back({query.text(0), query.integer(1), query.integer(2), query.text(3), query.integer(4) != 0});
    return items;
}

std::optional<std::int64_t> SharedItemStore::currentRevision(const std::string& collectionId,
                                                             const std::string& itemId) {
    auto query = m_connection.prepare("SELECT revision FROM shared_items WHERE collection_id = ? AND item_id = ?");
    query.bind(collectionId).bind(itemId);
    // An item that was never stored gives nullopt, so it can't be mistaken for one at revision 0.
    if (!query.step()) return std::nullopt;
    return query.integer(0);
}

std::int64_t SharedItemStore::count(const std::string& collectionId) {
    auto query = m_connection.prepare("SELECT COUNT(*) FROM shared_items WHERE collection_id = ?");
    query.bind(collectionId);
    return query.step() ? query.integer(0) : 0;
}

std::int64_t SharedItemStore::envelopeBytes(const std::string& collectionId, const std::string& itemId) {
    // On text, length counts characters; the cast makes it count bytes, the unit put adds with
    // envelopeJson.size(). In UTF-8 an "é" counts 2, not 1.
    auto query = m_connection.prepare(
        "SELECT length(CAST(envelope AS BLOB)) FROM shared_items WHERE collection_id = ? AND item_id = ?");
    query.bind(collectionId).bind(itemId);
    return query.step() ? query.integer(0) : 0;
}

void SharedItemStore::put(const std::string& collectionId, const SharedItem& item) {
    // Must run before the insert, since the subquery needs the old envelope. Replacing 300 bytes
    // with 500 adds 200; a new item has no old row, so COALESCE gives 0 and all 500 are added.
    m_connection
        .prepare("UPDATE accounts SET stored_bytes = stored_bytes + ?1 - COALESCE((SELECT length(CAST(envelope AS "
                 "BLOB)) FROM shared_items WHERE collection_id = ?2 AND item_id = ?3), 0) "
                 "WHERE id = (SELECT owner_id FROM collections WHERE id = ?2)")
        .bind(static_cast<std::int64_t>(item.envelopeJson.size()))
        .bind(collectionId)
        .bind(item.itemId)
        .run();
    // A new item goes after the collection's highest position, or at 1 when the collection is
    // empty. The conflict branch leaves position out, so a rewritten item keeps its place in list.
    // The revision is stored as given, without comparing it to the current one.
    m_connection
        .prepare("INSERT INTO shared_items(collection_id, item_id, position, revision, key_version, envelope, deleted) "
                 "VALUES(?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM shared_items WHERE collection_id = ?1), "
                 "?3, ?4, ?5, ?6) ON CONFLICT(collection_id, item_id) DO UPDATE SET revision = excluded.revision, "
                 "key_version = excluded.key_version, envelope = excluded.envelope, deleted = excluded.deleted")
        .bind(collectionId)
        .bind(item.itemId)
        .bind(item.revision)
        .bind(item.keyVersion)
        .bind(item.envelopeJson)
        .bind(item.deleted)
        .run();
}
