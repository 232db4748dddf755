/*
 * Holds short-lived requests from devices, with approvals and pairings in one table told apart by
 * a kind column. A request is created, listed by waiting() until approve() fills in the sealed
 * key, then read through find() and deleted with remove(). Expiry is checked against the time the
 * caller passes in; expired rows stay in the table, unseen by find() and waiting(), until the next
 * create() clears them.
 */
#include "storage/device_request_store.h"

#include "storage/database.h"

namespace {

// These words are stored in the rows and compared in queries, so changing one would hide the
// requests already saved under it.
const char* kindName(DeviceRequestKind kind) {
    return kind == DeviceRequestKind::Approval ? "approval" : "pairing";
}

// The order is shared by the binds in create() and the column numbers in readRow(). The kind is
// left out because readers already know it from their own filter.
const std::string kColumns = "id, account_id, device_name, public_key, audience, secret_hash, approved, key_id, "
                             "sealed_key, created_at, expires_at";

DeviceRequest readRow(const Statement& row, DeviceRequestKind kind) {
    DeviceRequest request;
    request.id = row.text(0);
    request.kind = kind;
    request.accountId = row.optionalText(1);
    request.deviceName = row.text(2);
    request.publicKey = row.text(3);
    request.audience = row.text(4);
    // A NULL hash stays an empty optional, so a request without a secret differs from one whose
    // hash has no bytes.
    if (!row.isNull(5)) request.secretHash = row.blob(5);
    request.approved = row.integer(6) != 0;
    request.keyId = row.optionalText(7);
    request.sealedKey = row.optionalText(8);
    request.createdAt = row.integer(9);
    request.expiresAt = row.integer(10);
    return request;
}

} // namespace

DeviceRequestStore::DeviceRequestStore(Connection& connection)
    : m_connection(connection) {}

// Clears expired requests of every account first, taking the new request's creation time as now,
// so an id held only by an expired row can be used again. A row expiring at 100 is deleted at 100,
// the same moment find() stops returning it.
bool DeviceRequestStore::create(const DeviceRequest& request) {
    m_connection.prepare("DELETE FROM device_requests WHERE expires_at <= ?").bind(request.createdAt).run();
    // Eleven shared columns plus kind make the twelve placeholders, with kind bound last.
    m_connection
        .prepare("INSERT INTO device_requests(" + kColumns +
                 ", kind) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO NOTHING")
        .bind(request.id)
        .bind(request.accountId)
        .bind(request.deviceName)
        .bind(request.publicKey)
        .bind(request.audience)
        .bind(request.secretHash)
        .bind(request.approved)
        .bind(request.keyId)
        .bind(request.sealedKey)
        .bind(request.createdAt)
        .bind(request.expiresAt)
        .bind(kindName(request.kind))
        .run();
    // Counts the INSERT alone, not the DELETE before it: 1 when the row went in, 0 when the id was
    // taken and the conflict clause skipped it.
    return m_connection.changes() == 1;
}

// The kind is part of the match, so the id of a pairing finds nothing when an approval is asked
// for.
std::optional<DeviceRequest> DeviceRequestStore::find(const std::string& id, DeviceRequestKind kind, std::int64_t now) {
    auto query = m_connection.prepare("SELECT " + kColumns +
                                      " FROM device_requests WHERE id = ? AND kind = ? AND expires_at > ?");
    query.bind(id).bind(kindName(kind)).bind(now);
    if (!query.step()) return std::nullopt;
    return readRow(query, kind);
}

std::vector<DeviceRequest> DeviceRequestStore::waiting(const std::string& accountId, DeviceRequestKind kind,
                                                       std::int64_t now) {
    // A NULL account_id equals nothing in SQL, so requests without an account never show up here.
    // The rowid settles the order of requests created in the same second or tick.
    auto query = m_connection.prepare("SELECT " + kColumns +
                                      " FROM device_requests WHERE account_id = ? AND kind = ? AND approved = 0 "
                                      "AND expires_at > ? ORDER BY created_at, rowid");
    query.bind(accountId).bind(kindName(kind)).bind(now);
    std::vector<DeviceRequest> found;
    while (query.step())
        found.push_back(readRow(query, kind));
    return found;
}

// Matches by id alone and checks neither account, kind nor expiry, so the caller has to look the
// request up first in the same transaction. An empty optional is written as NULL.
void DeviceRequestStore::approve(const std::string& id, const std::optional<std::string>& keyId,
                                 const std::optional<std::string>& sealedKey) {
    m_connection.prepare("UPDATE device_requests SET approved = 1, key_id = ?, sealed_key = ? WHERE id = ?")
        .bind(keyId)
        .bind(sealedKey)
        .bind(id)
        .run();
}

void DeviceRequestStore::remove(const std::string& id) {
    m_connection.prepare("DELETE FROM device_requests WHERE id = ?").bind(id).run();
}

// Filters on account and kind but not on approved, so granted requests go too, while the account's
// pairings remain.
void DeviceRequestStore::removeApprovals(const std::string& accountId) {
    m_connection.prepare("DELETE FROM device_requests WHERE account_id = ? AND kind = ?")
        .bind(accountId)
        .bind(kindName(DeviceRequestKind::Approval))
        .run();
}
