/*
 * Writes item versions to a per-account log and reads them back in pages. append takes the next
 * position from the account row, updates the item's current revision and adds the log entry;
 * changesAfter then walks the log by position. append begins no transaction, so a caller that
 * needs its three writes to stand or fall together must hold one.
 */
#include "storage/item_store.h"

#include "storage/database.h"

ItemStore::ItemStore(Connection& connection)
    : m_connection(connection) {}

// A deletion is appended like any other version, so a deleted item still has a revision here.
std::optional<std::int64_t> ItemStore::currentRevision(const std::string& accountId, const std::string& itemId) {
    auto query = m_connection.prepare("SELECT revision FROM items WHERE account_id = ? AND item_id = ?");
    query.bind(accountId).bind(itemId);
    if (!query.step()) return std::nullopt;
    return query.integer(0);
}

std::int64_t ItemStore::append(const std::string& accountId, const ItemVersion& version) {
    std::int64_t position = 0;
    {
        // One statement reserves the position and adds the envelope's size in bytes: a log_head of
        // 41 becomes 42, and 42 is this entry's position. A missing account returns no row and
        // throws before anything is written.
        auto head = m_connection.prepare("UPDATE accounts SET log_head = log_head + 1, stored_bytes = stored_bytes + ? "
                                         "WHERE id = ? RETURNING log_head");
        head.bind(static_cast<std::int64_t>(version.envelopeJson.size())).bind(accountId);
        if (!head.step()) throw DatabaseError("account missing for item write");
        position = head.integer(0);
    }
    // The revision is overwritten without comparing it to the old one, so conflicts must be
    // detected beforehand with currentRevision.
    m_connection
        .prepare("INSERT INTO items(account_id, item_id, revision) VALUES(?, ?, ?) "
                 "ON CONFLICT(account_id, item_id) DO UPDATE SET revision = excluded.revision")
        .bind(accountId)
        .bind(version.itemId)
        .bind(version.revision)
        .run();
    m_connection
        .prepare("INSERT INTO item_log(account_id, position, item_id, revision, key_id, envelope, deleted) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(accountId)
        .bind(position)
        .bind(version.itemId)
        .bind(version.revision)
        .bind(version.keyId)
        .bind(version.envelopeJson)
        .bind(version.deleted)
        .run();
    return position;
}

ChangePage ItemStore::changesAfter(const std::string& accountId, std::int64_t cursor, int maxEntries,
                                   std::size_t maxBytes) {
    // Room for the members around each envelope in the answer.
    constexpr std::size_t kEntryOverheadBytes = 256;
    auto query = m_connection.prepare("SELECT position, item_id, revision, key_id, envelope, deleted FROM item_log "
                                      "WHERE account_id = ? AND position > ? ORDER BY position LIMIT ?");
    // One row more than the page may hold is requested, because its presence is what shows that
    // more entries follow.
    query.bind(accountId).bind(cursor).bind(maxEntries + 1);
    ChangePage page;
    std::size_t bytes = 0;
    while (query.step()) {
        LogEntry entry{query.integer(0),
                       {query.text(1), query.integer(2), query.text(3), query.text(4), query.integer(5) != 0}};
        bytes += entry.version.envelopeJson.size() + kEntryOverheadBytes;
        // With maxBytes 1000 and envelopes of 500 and 400 bytes, the first counts as 756 and the
        // second brings the total to 1412, so the page ends after one entry with hasMore set. The
        // first entry is exempt from the byte limit; otherwise a large envelope would stop a
        // client's cursor from ever moving past it.
        if (page.entries.size() == static_cast<std::size_t>(maxEntries) ||
            (!page.entries.empty() && bytes > maxBytes)) {
            page.hasMore = true;
            break;
        }
        page.entries.push_back(std::move(entry));
    }
    return page;
}
