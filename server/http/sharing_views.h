#pragma once
// The JSON answers of the sharing endpoints, built from what the stores hold. Identities are
// sent exactly as their owners published them; the clients check them.

#include "core/json.h"
#include "storage/collection_store.h"
#include "storage/invitation_store.h"

class Connection;

// An entry of GET /sharing/collections: the collection, the owner's identity fields and the
// account's own permission and grant.
Json collectionEntry(Connection& connection, const Membership& membership);
// GET /sharing/collections/{id}: members with their identities, items, and for the owner the
// invitations sent.
Json collectionDetail(Connection& connection, const Membership& membership);
// An entry of GET /sharing/invitations: the invitation with the owner's e-mail and identity fields.
Json receivedInvitation(Connection& connection, const Invitation& invitation);
