#pragma once
// The JSON answers of the sharing endpoints. Each is read from the stores inside the database
// transaction into plain rows, and written after it, so building a large answer never keeps the
// other requests waiting. Identities are sent exactly as their owners published them; the clients
// check them.

#include "core/json.h"
#include "storage/collection_store.h"
#include "storage/invitation_store.h"
#include "storage/shared_item_store.h"
#include "storage/sharing_identity_store.h"

#include <optional>
#include <string>
#include <vector>

class Connection;

// An account as others see it: its e-mail and the identity it published, if any.
struct PersonRow {
    std::string accountId;
    std::string email;
    std::optional<PublicIdentity> identity;
};

// What an entry of GET /sharing/collections shows.
struct CollectionEntryRow {
    Membership membership;
    PersonRow owner;
};

// What GET /sharing/collections/{id} shows.
struct CollectionDetailRows {
    Membership membership;
    PersonRow owner;
    // Each with their permission, in the order they joined.
    std::vector<std::pair<PersonRow, std::string>> members;
    std::vector<SharedItem> items;
    // Only the owner's: whom the owner invited is the owner's business.
    std::vector<Invitation> invitations;
};

// What an entry of GET /sharing/invitations shows.
struct ReceivedInvitationRow {
    Invitation invitation;
    PersonRow owner;
};

CollectionEntryRow readCollectionEntry(Connection& connection, const Membership& membership);
// now: the time at which the invitations sent are judged expired.
CollectionDetailRows readCollectionDetail(Connection& connection, const Membership& membership, std::int64_t now);
ReceivedInvitationRow readReceivedInvitation(Connection& connection, const Invitation& invitation);

// The collection, the owner's identity fields and the account's own permission and grant.
Json collectionEntry(const CollectionEntryRow& row);
// Members with their identities, items, and for the owner the invitations sent. Written around
// the stored envelope texts: they were printed compact by this server when their writes were
// checked, so they are copied, not parsed and printed again.
std::string collectionDetailText(const CollectionDetailRows& rows);
// The invitation with the owner's e-mail and identity fields.
Json receivedInvitation(const ReceivedInvitationRow& row);
