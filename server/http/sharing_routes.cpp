/*
 * Serves the sharing endpoints: publishing an account's identity, and creating, listing, reading,
 * renaming and filling shared collections. Handlers work inside one database transaction, which
 * checks the session first, then, where the path names a collection, the account's right to it,
 * and only then the fields of the body. Changes to existing items and collections carry the
 * revision the client last saw, so a stale client gets 409 instead of overwriting newer data.
 * Refusals leave as exceptions, and the answer is sent after the transaction.
 */
#include "http/routes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/sealed_formats.h"
#include "http/session_guard.h"
#include "http/sharing_access.h"
#include "http/sharing_views.h"
#include "http/storage_quota.h"
#include "storage/account_store.h"
#include "storage/item_store.h"
#include "storage/keyring_store.h"
#include "storage/shared_item_store.h"
#include "storage/sharing_identity_store.h"

#include <set>

namespace {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kProofBytes = 64;
// Every member downloads a collection whole, and re-keying seals every item again in one request.
constexpr std::int64_t kMaxCollectionItems = 5'000;
// The number is written out in the text, so it must change together with kMaxCollectionItems.
constexpr const char* kCollectionFull = "Este compartilhamento atingiu o limite de 5.000 itens.";

// Returns a copy that does not depend on the body. The read after the test counts on rejectField
// leaving by exception, as it does in the two helpers below.
Json envelopeField(const Json& body, const char* key) {
    if (!body.contains(key) || !isEnvelope(body[key])) rejectField(key);
    return body[key];
}

// The caller looks the value up and must know that it is there; key only names the field in a
// refusal. isGrant runs first so that a missing or mistyped part is refused as a field before the
// strings are taken out.
Grant grantFrom(const Json& value, const char* key) {
    if (!isGrant(value)) rejectField(key);
    return {value["sealed_key"].get<std::string>(), value["signature"].get<std::string>()};
}

// Returns a reference into the body, sparing a copy of what may be thousands of items, so the body
// must outlive the result.
const Json& arrayField(const Json& body, const char* key) {
    if (!body.contains(key) || !body[key].is_array()) rejectField(key);
    return body[key];
}

void publishIdentity(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        allowOnly(body, {"user_id", "box_key", "sign_key", "proof"});
        // Nobody publishes an identity in another account's name.
        if (identifierField(body, "user_id") != session.accountId)
            throw ApiError(403, "A identidade publicada deve ser a da própria conta.");
        // Giving the same size as both bounds admits only that exact length. Braced values are
        // evaluated left to right, so with several wrong fields box_key is the one refused.
        SharingIdentityStore(connection)
            .publish(session.accountId, {base64Field(body, "box_key", kPublicKeyBytes, kPublicKeyBytes),
                                         base64Field(body, "sign_key", kPublicKeyBytes, kPublicKeyBytes),
                                         base64Field(body, "proof", kProofBytes, kProofBytes)});
    });
    sendJson(response, 200, Json::object());
}

void listCollections(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto rows = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        std::vector<CollectionEntryRow> found;
        for (const auto& membership : CollectionStore(connection).memberships(session.accountId))
            found.push_back(readCollectionEntry(connection, membership));
        return found;
    });
    Json collections = Json::array();
    for (const auto& row : rows)
        collections.push_back(collectionEntry(row));
    sendJson(response, 200, {{"collections", std::move(collections)}});
}

void listInvitations(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto rows = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        // Invitations are found by e-mail, while the session only gives the account's ID. If no
        // account is found, the list stays empty and the answer is still 200.
        const auto account = AccountStore(connection).findById(session.accountId);
        std::vector<ReceivedInvitationRow> found;
        if (account)
            for (const auto& invitation : InvitationStore(connection, now).forEmail(account->email))
                found.push_back(readReceivedInvitation(connection, invitation));
        return found;
    });
    Json invitations = Json::array();
    for (const auto& row : rows)
        invitations.push_back(receivedInvitation(row));
    sendJson(response, 200, {{"invitations", std::move(invitations)}});
}

void readCollection(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto id = pathIdentifier(request);
    const auto rows = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        // requireRight supplies the membership as well as the refusal, and its permission decides
        // how much is read: invitations are included only for "owner".
        return readCollectionDetail(connection, requireRight(connection, id, session, SharingRight::Read), now);
    });
    sendJsonText(response, 200, collectionDetailText(rows));
}

// The personal copies of moved items get their next revision, marked as moved by the client,
// within the account's storage quota like any other write to its change log.
void archiveSources(Connection& connection, const std::string& accountId, const Json& deletions,
                    std::int64_t quotaBytes) {
    // With nothing to move, this ends before the keyring is looked for, so an account without a
    // personal vault can still create a collection.
    if (deletions.empty()) return;
    const auto keyring = KeyringStore(connection).find(accountId);
    if (!keyring) throw ApiError(409, "Este cofre ainda não foi criado.");
    ItemStore items(connection);
    std::set<std::string> seen;
    for (const auto& deletion : deletions) {
        if (!deletion.is_object()) rejectField("source_deletions");
        allowOnly(deletion, {"id", "revision", "envelope"});
        ItemVersion version;
        version.itemId = identifierField(deletion, "id");
        // An ID may appear only once. Otherwise a list naming one item at revision 7 and again at
        // 8 could pass the check below both times and write two revisions for one move.
        if (!seen.insert(version.itemId).second) rejectField("source_deletions");
        const auto revision = integerField(deletion, "revision");
        // The client must name the revision it saw. If it sends 7 and the store holds 7, the entry
        // is appended as 8; if the store already holds 8, the request ends with 409.
        if (items.currentRevision(accountId, version.itemId) != revision)
            throw ApiError(409, "O item foi alterado em outro aparelho. Sincronize e tente novamente.");
        version.revision = revision + 1;
        version.keyId = keyring->keyId;
        version.envelopeJson = dumpJson(envelopeField(deletion, "envelope"));
        requireQuota(connection, accountId, static_cast<std::int64_t>(version.envelopeJson.size()), quotaBytes);
        items.append(accountId, version);
    }
}

// Creates a collection owned by the session's account, with its first items and the owner's
// grant at key version 1, and archives the personal copies in the same transaction.
void createCollection(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto id = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        allowOnly(body, {"id", "kind", "metadata", "grant", "items", "source_deletions"});
        Collection collection;
        collection.id = identifierField(body, "id");
        collection.ownerId = session.accountId;
        collection.kind = textField(body, "kind", 8);
        if (collection.kind != "folder" && collection.kind != "item") rejectField("kind");
        collection.metadataJson = dumpJson(envelopeField(body, "metadata"));
        // The first items are stored at these same starting numbers and the answer repeats them as
        // constants, so all of these places must change together.
        collection.revision = 1;
        collection.keyVersion = 1;
        if (!body.contains("grant")) rejectField("grant");
        const auto ownerGrant = grantFrom(body["grant"], "grant");
        const auto& items = arrayField(body, "items");
        const auto& deletions = arrayField(body, "source_deletions");
        // Exactly 5,000 items still pass. The size is checked before anything is written.
        if (static_cast<std::int64_t>(items.size()) > kMaxCollectionItems) throw ApiError(409, kCollectionFull);

        CollectionStore collections(connection);
        if (collections.find(collection.id)) throw ApiError(409, "Este compartilhamento já existe.");
        // The owner's public keys are sent along with the collection, and without a published
        // identity those fields would be empty.
        if (!SharingIdentityStore(connection).find(session.accountId))
            throw ApiError(409, "Publique sua identidade antes de compartilhar.");
        // From here on rows are written while the single items and deletions are still being
        // checked. A bad envelope or a full quota therefore counts on the exception undoing the
        // whole transaction, this collection included.
        collections.create(collection, ownerGrant, now);
        SharedItemStore sharedItems(connection);
        std::set<std::string> seen;
        for (const auto& item : items) {
            if (!item.is_object()) rejectField("items");
            allowOnly(item, {"id", "envelope"});
            SharedItem stored;
            stored.itemId = identifierField(item, "id");
            if (!seen.insert(stored.itemId).second) rejectField("items");
            stored.revision = 1;
            stored.keyVersion = 1;
            stored.envelopeJson = dumpJson(envelopeField(item, "envelope"));
            requireQuota(connection, session.accountId, static_cast<std::int64_t>(stored.envelopeJson.size()),
                         context.settings.accountQuotaBytes);
            sharedItems.put(collection.id, stored);
        }
        archiveSources(connection, session.accountId, deletions, context.settings.accountQuotaBytes);
        return collection.id;
    });
    sendJson(response, 201, {{"id", id}, {"revision", 1}, {"key_version", 1}});
}

// New sealed metadata, only from the current revision and key version.
void renameCollection(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto id = pathIdentifier(request);
    const Json body = requestObject(request);
    const auto revision = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto membership = requireRight(connection, id, session, SharingRight::Manage);
        allowOnly(body, {"revision", "key_version", "metadata"});
        const auto& collection = membership.collection;
        const auto metadata = envelopeField(body, "metadata");
        // Both numbers must match: the revision catches a change made in the meantime, the key
        // version catches metadata sealed under an earlier key.
        if (integerField(body, "revision") != collection.revision ||
            integerField(body, "key_version") != collection.keyVersion)
            throw ApiError(409, refusals::kStaleCollection);
        CollectionStore(connection).update(id, dumpJson(metadata), collection.keyVersion);
        // collection is the row as read before the update, so when 4 was sent and stored the
        // answer is 5. This counts on update raising the stored revision by exactly one.
        return collection.revision + 1;
    });
    sendJson(response, 200, {{"revision", revision}});
}

// Writes a shared item, only over its current revision (0 for a new item) and sealed under the
// collection's current key version, within the owner's quota and the collection's item limit.
void saveSharedItem(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    // 1 and 2 are the capture groups of the route pattern in addSharingRoutes, first the
    // collection, then the item.
    const auto collectionId = pathIdentifier(request, 1);
    const auto itemId = pathIdentifier(request, 2);
    const Json body = requestObject(request);
    const auto [status, revision] = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto membership = requireRight(connection, collectionId, session, SharingRight::Write);
        allowOnly(body, {"revision", "key_version", "deleted", "envelope"});
        SharedItem item;
        item.itemId = itemId;
        const auto expected = integerField(body, "revision");
        item.keyVersion = integerField(body, "key_version");
        // A deletion is a write like any other: it needs an envelope and the current revision, and
        // the item is put back marked as deleted under its next revision.
        item.deleted = booleanField(body, "deleted");
        item.envelopeJson = dumpJson(envelopeField(body, "envelope"));
        if (item.keyVersion != membership.collection.keyVersion)
            throw ApiError(409, "A chave do compartilhamento mudou. Sincronize e tente novamente.");
        SharedItemStore items(connection);
        const auto current = items.currentRevision(collectionId, itemId);
        // A missing item counts as revision 0. Sending 0 creates it at 1 with status 201, and
        // sending 4 over a stored 4 gives 5 with status 200. Sending 0 for an item that exists
        // ends with 409.
        if (expected != current.value_or(0))
            throw ApiError(409, "O item foi alterado por outra pessoa. Sincronize e tente novamente.");
        // Only a new item is held to the limit, so a collection with 5,000 items can still be
        // edited.
        if (!current && items.count(collectionId) >= kMaxCollectionItems) throw ApiError(409, kCollectionFull);
        // Only the growth is charged, and to the owner even when another member writes. Replacing
        // 1,000 stored bytes with 1,200 asks for 200; replacing them with 800 gives -200, which
        // fits even when the quota is used up.
        requireQuota(connection, membership.collection.ownerId,
                     static_cast<std::int64_t>(item.envelopeJson.size()) - items.envelopeBytes(collectionId, itemId),
                     context.settings.accountQuotaBytes);
        item.revision = expected + 1;
        items.put(collectionId, item);
        CollectionStore(connection).touch(collectionId);
        return std::pair{current ? 200 : 201, item.revision};
    });
    sendJson(response, status, {{"item_id", itemId}, {"revision", revision}});
}

} // namespace

void addSharingRoutes(httplib::Server& server, ServerContext& context) {
    const auto route = [&context](RouteHandler handler) { return bindRoute(context, handler); };
    // The group takes one path segment without a slash, and the server matches a pattern against
    // the whole path, so the renaming route does not also catch the longer item paths.
    const std::string collection = kApiPrefix + "/sharing/collections/([^/]+)";
    server.Post(kApiPrefix + "/sharing/identity", route(publishIdentity));
    server.Get(kApiPrefix + "/sharing/collections", route(listCollections));
    server.Get(kApiPrefix + "/sharing/invitations", route(listInvitations));
    server.Post(kApiPrefix + "/sharing/collections", route(createCollection));
    server.Get(collection, route(readCollection));
    server.Put(collection, route(renameCollection));
    server.Put(collection + "/items/([^/]+)", route(saveSharedItem));
}
