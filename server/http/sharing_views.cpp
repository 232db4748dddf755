#include "http/sharing_views.h"

#include "storage/account_store.h"
#include "storage/shared_item_store.h"
#include "storage/sharing_identity_store.h"

namespace {

std::string emailOf(Connection& connection, const std::string& accountId) {
    const auto account = AccountStore(connection).findById(accountId);
    return account ? account->email : std::string();
}

// The identity fields under names with a prefix ("owner_box_key" …), empty when none was published.
void addIdentity(Json& object, const std::optional<PublicIdentity>& identity, const std::string& prefix = {}) {
    object[prefix + "box_key"] = identity ? identity->boxKey : std::string();
    object[prefix + "sign_key"] = identity ? identity->signKey : std::string();
    object[prefix + "proof"] = identity ? identity->proof : std::string();
}

Json sentInvitation(const Invitation& invitation) {
    Json sent = {{"id", invitation.id},
                 {"email", invitation.email},
                 {"permission", invitation.permission},
                 {"state", invitation.state}};
    if (invitation.acceptedBy) {
        sent["accepted_by"] = *invitation.acceptedBy;
        addIdentity(sent, invitation.identity);
    }
    return sent;
}

} // namespace

Json collectionEntry(Connection& connection, const Membership& membership) {
    const auto& collection = membership.collection;
    Json entry = {{"id", collection.id},
                  {"kind", collection.kind},
                  {"owner_id", collection.ownerId},
                  {"owner_email", emailOf(connection, collection.ownerId)}};
    addIdentity(entry, SharingIdentityStore(connection).find(collection.ownerId), "owner_");
    entry["revision"] = collection.revision;
    entry["key_version"] = collection.keyVersion;
    entry["permission"] = membership.member.permission;
    entry["sealed_key"] = membership.member.grant.sealedKey;
    entry["signature"] = membership.member.grant.signature;
    entry["metadata"] = Json::parse(collection.metadataJson);
    return entry;
}

Json collectionDetail(Connection& connection, const Membership& membership) {
    const auto& collection = membership.collection;
    SharingIdentityStore identities(connection);
    Json members = Json::array();
    for (const auto& member : CollectionStore(connection).members(collection.id)) {
        Json view = {{"user_id", member.accountId},
                     {"email", emailOf(connection, member.accountId)},
                     {"permission", member.permission}};
        addIdentity(view, identities.find(member.accountId));
        members.push_back(std::move(view));
    }
    Json items = Json::array();
    for (const auto& item : SharedItemStore(connection).list(collection.id))
        items.push_back({{"id", item.itemId},
                         {"revision", item.revision},
                         {"key_version", item.keyVersion},
                         {"envelope", Json::parse(item.envelopeJson)},
                         {"deleted", item.deleted}});
    // Whom the owner invited is the owner's business.
    Json invitations = Json::array();
    if (membership.member.permission == "owner")
        for (const auto& invitation : InvitationStore(connection).forCollection(collection.id))
            invitations.push_back(sentInvitation(invitation));
    return {{"id", collection.id},
            {"kind", collection.kind},
            {"owner_id", collection.ownerId},
            {"owner_email", emailOf(connection, collection.ownerId)},
            {"revision", collection.revision},
            {"key_version", collection.keyVersion},
            {"members", std::move(members)},
            {"items", std::move(items)},
            {"invitations", std::move(invitations)}};
}

Json receivedInvitation(Connection& connection, const Invitation& invitation) {
    const auto collection = CollectionStore(connection).find(invitation.collectionId);
    const std::string ownerId = collection ? collection->ownerId : std::string();
    Json received = {{"id", invitation.id},
                     {"collection_id", invitation.collectionId},
                     {"owner_id", ownerId},
                     {"owner_email", emailOf(connection, ownerId)},
                     {"permission", invitation.permission},
                     {"state", invitation.state}};
    addIdentity(received, SharingIdentityStore(connection).find(ownerId));
    return received;
}
