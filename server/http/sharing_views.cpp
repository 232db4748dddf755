/*
 * Turns stored sharing data into JSON answers in two steps. The read functions use the connection
 * to gather memberships, people, items and invitations into plain rows; the writing functions work
 * from those rows alone. People are looked up through personRow and their keys written through
 * addIdentity, which keeps field names and empty values alike across the answers.
 */
#include "http/sharing_views.h"

#include "storage/account_store.h"

namespace {

// An account that is not found gives a row with the ID as passed and an empty e-mail instead of an
// error, so one missing person does not fail the whole answer.
PersonRow personRow(Connection& connection, const std::string& accountId) {
    const auto account = AccountStore(connection).findById(accountId);
    return {accountId, account ? account->email : std::string(), SharingIdentityStore(connection).find(accountId)};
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
    // Until an invitation is accepted the identity keys are left out altogether, not sent empty.
    // Afterwards they come from the invitation itself, not from a new lookup of the account's
    // identity.
    if (invitation.acceptedBy) {
        sent["accepted_by"] = *invitation.acceptedBy;
        addIdentity(sent, invitation.identity);
    }
    return sent;
}

Json memberView(const PersonRow& person, const std::string& permission) {
    Json view = {{"user_id", person.accountId}, {"email", person.email}, {"permission", permission}};
    addIdentity(view, person.identity);
    return view;
}

void appendItems(std::string& text, const std::vector<SharedItem>& items) {
    text += '[';
    for (const auto& item : items) {
        // This compares addresses, so item must stay a reference: a copy would not be recognised
        // as the first element, and the array would open with a comma. An empty list skips the
        // loop and gives [].
        if (&item != &items.front()) text += ',';
        text += R"({"id":)";
        text += dumpJson(item.itemId);
        text += R"(,"revision":)";
        text += std::to_string(item.revision);
        text += R"(,"key_version":)";
        text += std::to_string(item.keyVersion);
        text += R"(,"envelope":)";
        // Inserted as it is, without quoting or checking, so the stored text must be one complete
        // JSON value or the whole answer becomes unreadable.
        text += item.envelopeJson;
        text += item.deleted ? R"(,"deleted":true})" : R"(,"deleted":false})";
    }
    text += ']';
}

} // namespace

CollectionEntryRow readCollectionEntry(Connection& connection, const Membership& membership) {
    return {membership, personRow(connection, membership.collection.ownerId)};
}

CollectionDetailRows readCollectionDetail(Connection& connection, const Membership& membership, std::int64_t now) {
    const auto& collection = membership.collection;
    CollectionDetailRows rows{membership, personRow(connection, collection.ownerId), {}, {}, {}};
    for (const auto& member : CollectionStore(connection).members(collection.id))
        rows.members.emplace_back(personRow(connection, member.accountId), member.permission);
    rows.items = SharedItemStore(connection).list(collection.id);
    // For other members the list stays empty, and the answer still carries invitations as [].
    if (membership.member.permission == "owner") rows.invitations = InvitationStore(connection, now).forCollection(collection.id);
    return rows;
}

ReceivedInvitationRow readReceivedInvitation(Connection& connection, const Invitation& invitation) {
    // If the collection is not found, the owner's ID is empty and the invitation is still listed.
    const auto collection = CollectionStore(connection).find(invitation.collectionId);
    return {invitation, personRow(connection, collection ? collection->ownerId : std::string())};
}

Json collectionEntry(const CollectionEntryRow& row) {
    const auto& collection = row.membership.collection;
    const auto& member = row.membership.member;
    Json entry = {{"id", collection.id},
                  {"kind", collection.kind},
                  {"owner_id", collection.ownerId},
                  {"owner_email", row.owner.email}};
    addIdentity(entry, row.owner.identity, "owner_");
    entry["revision"] = collection.revision;
    entry["key_version"] = collection.keyVersion;
    entry["permission"] = member.permission;
    entry["sealed_key"] = member.grant.sealedKey;
    entry["signature"] = member.grant.signature;
    // The metadata is stored as text and parsed here to nest as an object; assigning the string
    // itself would send it quoted.
    entry["metadata"] = Json::parse(collection.metadataJson);
    return entry;
}

std::string collectionDetailText(const CollectionDetailRows& rows) {
    const auto& collection = rows.membership.collection;
    Json members = Json::array();
    for (const auto& [person, permission] : rows.members)
        members.push_back(memberView(person, permission));
    Json invitations = Json::array();
    for (const auto& invitation : rows.invitations)
        invitations.push_back(sentInvitation(invitation));
    Json head = {{"id", collection.id},
                 {"kind", collection.kind},
                 {"owner_id", collection.ownerId},
                 {"owner_email", rows.owner.email},
                 {"revision", collection.revision},
                 {"key_version", collection.keyVersion},
                 {"members", std::move(members)},
                 {"invitations", std::move(invitations)}};
    // This is only a reservation, so a low guess costs a reallocation and no data. An item's fixed
    // text takes at most 63 characters with its comma, leaving 65 of the 128 for the quoted ID and
    // the two numbers.
    std::size_t size = 0;
    for (const auto& item : rows.items)
        size += item.envelopeJson.size() + 128;
    std::string text = dumpJson(head);
    text.reserve(text.size() + size + 16);
    // The head's closing brace makes way for the items.
    text.pop_back();
    // The head has fields already, so the comma is right: {"id":"a"} would become
    // {"id":"a","items":[]}.
    text += R"(,"items":)";
    appendItems(text, rows.items);
    text += '}';
    return text;
}

Json receivedInvitation(const ReceivedInvitationRow& row) {
    const auto& invitation = row.invitation;
    Json received = {{"id", invitation.id},
                     {"collection_id", invitation.collectionId},
                     {"owner_id", row.owner.accountId},
                     {"owner_email", row.owner.email},
                     {"permission", invitation.permission},
                     {"state", invitation.state}};
    addIdentity(received, row.owner.identity);
    return received;
}
