/*
 * Moves a person through membership of a shared collection: the owner invites an address, the
 * invited account accepts with its published identity, and the owner then grants access with a key
 * sealed to that identity. Acceptance alone gives no access, since the member is added in
 * grantAccess. Leaving takes two steps, removeMember to cut access and rekey to replace the key,
 * though rekey can do both. Each handler runs its checks and writes in one transaction, starting
 * with the session, and answers after it. Owner actions pass through requireRight with Manage.
 */
#include "http/routes.h"

#include "core/identifiers.h"
#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/sealed_formats.h"
#include "http/session_guard.h"
#include "http/sharing_access.h"
#include "http/storage_quota.h"
#include "mail/messages.h"
#include "storage/account_store.h"
#include "storage/invitation_store.h"
#include "storage/shared_item_store.h"
#include "storage/sharing_identity_store.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxEmail = 254;
constexpr const char* kNotMember = "Esta pessoa não participa do compartilhamento.";
constexpr const char* kOwnerStays = "O proprietário não pode ser removido.";
// Each invitation mails a stranger and lands in their inbox.
constexpr AttemptRule kInvitationsPerAccount{20, 60 * 60};
constexpr AttemptRule kInvitationsPerAddress{3, 24 * 60 * 60};

// A rough filter: one "@" with something on both sides, and no spaces or control characters, so no
// line break gets into a mail address. "a@b" passes; "@b", "a@" and "a@b@c" do not. The lambda
// takes unsigned char because bytes of accented letters could be negative as plain char and would
// count as spaces.
bool looksLikeEmail(const std::string& email) {
    const auto at = email.find('@');
    const bool spaces = std::any_of(email.begin(), email.end(), [](unsigned char c) { return c <= ' '; });
    return !spaces && at != std::string::npos && at > 0 && at + 1 < email.size() &&
           email.find('@', at + 1) == std::string::npos;
}

// An invitation of the collection in the path; invitations of other collections are not found.
Invitation invitationOf(InvitationStore& invitations, const std::string& collectionId,
                        const std::string& invitationId) {
    auto invitation = invitations.find(invitationId);
    if (!invitation || invitation->collectionId != collectionId) throw ApiError(404, refusals::kInvitationNotFound);
    return std::move(*invitation);
}

// Counts an invitation against the sender's hourly and the address's daily limit, or refuses it.
void admitInvitation(AttemptLimiter& limiter, const std::string& accountId, const std::string& email) {
    // The address limit is keyed by the address alone, so invitations from different senders add
    // up. When it refuses, the sender's attempt is given back: a fourth invitation to one address
    // within the day fails without using up one of the sender's 20 for the hour.
    const AttemptSubject sender{"invitations-from:" + accountId, kInvitationsPerAccount};
    if (!limiter.admit({sender}))
        throw ApiError(429, "Você enviou muitos convites na última hora. Aguarde e tente novamente mais tarde.");
    if (!limiter.admit({{"invitations-to:" + email, kInvitationsPerAddress}})) {
        limiter.giveBack({sender});
        throw ApiError(429, "Este e-mail já recebeu muitos convites hoje. Tente novamente amanhã.");
    }
}

void invite(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto collectionId = pathIdentifier(request);
    const Json body = requestObject(request);
    // Filled inside the transaction and declared out here because the mail and the answer need
    // them afterwards.
    std::string ownerEmail;
    Invitation invitation;
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        // The right is checked before the fields, so someone outside the collection gets 404 and
        // not hints about the body.
        requireRight(connection, collectionId, session, SharingRight::Manage);
        allowOnly(body, {"email", "permission"});
        const auto owner = AccountStore(connection).findById(session.accountId);
        ownerEmail = owner ? owner->email : std::string();
        invitation.id = newIdentifier();
        invitation.collectionId = collectionId;
        invitation.email = normalizedEmail(textField(body, "email", kMaxEmail, true));
        if (!looksLikeEmail(invitation.email)) throw ApiError(400, "Informe um e-mail válido.");
        invitation.permission = textField(body, "permission", 8);
        // This text later becomes the member's permission unchanged, so "owner" must not get
        // through here.
        if (invitation.permission != "view" && invitation.permission != "edit") rejectField("permission");

        // An address without an account can be invited too; the membership check applies just when
        // an account is found.
        const auto invited = AccountStore(connection).findByEmail(invitation.email);
        if (invited && CollectionStore(connection).membership(collectionId, invited->id))
            throw ApiError(409, refusals::kAlreadyMember);
        InvitationStore invitations(connection, now);
        const auto sent = invitations.forCollection(collectionId);
        // Compares addresses and not states, so an accepted invitation still waiting for its grant
        // also blocks a second one.
        if (std::any_of(sent.begin(), sent.end(), [&](const Invitation& i) { return i.email == invitation.email; }))
            throw ApiError(409, "Esta pessoa já foi convidada.");
        // Counted last, after the other refusals, so a mistyped address or a repeated invitation
        // does not use up the limits.
        admitInvitation(context.limiter, session.accountId, invitation.email);
        invitations.create(invitation);
    });
    // Sent once the invitation is stored, so a refused one sends nothing.
    context.outbox.send(invitationMessage(invitation.email, ownerEmail, invitation.permission));
    sendJson(response, 201, {{"id", invitation.id}});
}

void withdraw(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto collectionId = pathIdentifier(request, 1);
    const auto invitationId = pathIdentifier(request, 2);
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        requireRight(connection, collectionId, session, SharingRight::Manage);
        InvitationStore invitations(connection, now);
        // invitationOf ties the id to the collection whose ownership was just checked; without it,
        // an owner could withdraw another collection's invitation. The state is not looked at, so
        // an accepted invitation can be withdrawn until it is granted.
        invitations.remove(invitationOf(invitations, collectionId, invitationId).id);
    });
    sendJson(response, 200, Json::object());
}

// Makes the person who accepted a member, with the permission they were invited with and the
// grant the owner sealed to the identity they accepted with.
void grantAccess(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto collectionId = pathIdentifier(request, 1);
    const auto invitationId = pathIdentifier(request, 2);
    const Json body = requestObject(request);
    const auto revision = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        requireRight(connection, collectionId, session, SharingRight::Manage);
        InvitationStore invitations(connection, now);
        const auto invitation = invitationOf(invitations, collectionId, invitationId);
        // isGrant allows exactly two keys, so a body that tries to name a permission is refused;
        // the permission comes from the invitation.
        if (!isGrant(body)) throw ApiError(400, refusals::kInvalidBody);
        // acceptedBy is optional and dereferenced below, so both the state and the account have to
        // be there.
        if (invitation.state != InvitationStore::kAccepted || !invitation.acceptedBy)
            throw ApiError(409, "Esta pessoa ainda não aceitou o convite.");
        CollectionStore collections(connection);
        if (collections.membership(collectionId, *invitation.acceptedBy)) throw ApiError(409, refusals::kAlreadyMember);
        collections.addMember(collectionId,
                              {*invitation.acceptedBy,
                               invitation.permission,
                               {body["sealed_key"].get<std::string>(), body["signature"].get<std::string>()}});
        // The invitation is used up together with the new membership, so repeating the request
        // finds nothing and gets 404.
        invitations.remove(invitation.id);
        return collections.touch(collectionId);
    });
    sendJson(response, 200, {{"revision", revision}});
}

// Takes a member out at once: from now on they read and write nothing of the collection. The
// key they hold is renewed by the re-key that follows, which a stream of writes by other members
// can delay but no longer by the person removed.
void removeMember(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto collectionId = pathIdentifier(request, 1);
    const auto accountId = pathIdentifier(request, 2);
    const auto revision = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto collection = requireRight(connection, collectionId, session, SharingRight::Manage).collection;
        // Manage belongs to the owner alone, so this stops owners from removing themselves and
        // leaving the collection without anyone to administer it.
        if (accountId == collection.ownerId) throw ApiError(409, kOwnerStays);
        CollectionStore collections(connection);
        if (!collections.membership(collectionId, accountId)) throw ApiError(404, kNotMember);
        collections.removeMember(collectionId, accountId);
        return collections.touch(collectionId);
    });
    sendJson(response, 200, {{"revision", revision}});
}

// Removes a member, unless already removed, and replaces every remaining grant and every item,
// sealed under the new key, all at once and only from the revision the owner saw.
void rekey(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto collectionId = pathIdentifier(request);
    const Json body = requestObject(request);
    const auto answer = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto collection = requireRight(connection, collectionId, session, SharingRight::Manage).collection;
        allowOnly(body, {"remove_user_id", "revision", "metadata", "grants", "items"});
        const auto removed = identifierField(body, "remove_user_id");
        const auto expected = integerField(body, "revision");
        if (!body.contains("metadata") || !isEnvelope(body["metadata"])) rejectField("metadata");
        if (!body.contains("grants") || !body["grants"].is_object()) rejectField("grants");
        if (!body.contains("items") || !body["items"].is_object()) rejectField("items");
        const auto& grants = body["grants"];
        const auto& envelopes = body["items"];
        // The client sealed its grants and items from a snapshot. If the collection has moved on
        // since, the answer is 409, asking for a new sync, before the counts below can fail with a
        // misleading field error.
        if (expected != collection.revision) throw ApiError(409, refusals::kStaleCollection);
        if (removed == collection.ownerId) throw ApiError(409, kOwnerStays);

        CollectionStore collections(connection);
        const auto members = collections.members(collectionId);
        // Either 0 or 1, since removeMember may already have taken the person out. With three
        // members and one of them being removed, 3 - 1 = 2 grants are due; if that person left
        // earlier, the list holds two and 2 - 0 gives the same. The equal count plus a grant for
        // each remaining member leaves no room for an unknown account.
        const auto stillMember =
            std::count_if(members.begin(), members.end(), [&](const Member& m) { return m.accountId == removed; });
        // Every remaining member gets a new grant and every item a new envelope: none is left
        // under the old key, and nobody is added on the way.
        if (grants.size() != members.size() - static_cast<std::size_t>(stillMember) || grants.contains(removed))
            rejectField("grants");
        for (const auto& member : members)
            if (member.accountId != removed &&
                (!grants.contains(member.accountId) || !isGrant(grants[member.accountId])))
                rejectField("grants");
        SharedItemStore sharedItems(connection);
        auto items = sharedItems.list(collectionId);
        // As with the grants, an equal count and a match for each stored id make the two sets
        // identical.
        if (envelopes.size() != items.size()) rejectField("items");
        std::int64_t growth = 0;
        for (const auto& item : items) {
            if (!envelopes.contains(item.itemId) || !isEnvelope(envelopes[item.itemId])) rejectField("items");
            // Only the difference is charged, since the new envelopes replace the old: 400 bytes
            // becoming 430 adds 30. The casts come before the subtraction because a shrinking
            // envelope would wrap around in unsigned arithmetic.
            growth += static_cast<std::int64_t>(dumpJson(envelopes[item.itemId]).size()) -
                      static_cast<std::int64_t>(item.envelopeJson.size());
        }
        // The last check. The writes start below it, so a refused re-key has changed nothing.
        requireQuota(connection, collection.ownerId, growth, context.settings.accountQuotaBytes);

        // One step up for the whole collection: the items and the collection record get the same
        // number, which tells clients which key opens them.
        const auto keyVersion = collection.keyVersion + 1;
        collections.removeMember(collectionId, removed);
        for (const auto& member : members)
            if (member.accountId != removed) {
                const auto& grant = grants[member.accountId];
                collections.replaceGrant(
                    collectionId, member.accountId,
                    {grant["sealed_key"].get<std::string>(), grant["signature"].get<std::string>()});
            }
        for (auto& item : items) {
            // The item's content stays the same to its readers, but its envelope is new, so its
            // revision rises as for an edit.
            item.revision += 1;
            item.keyVersion = keyVersion;
            item.envelopeJson = dumpJson(envelopes[item.itemId]);
            sharedItems.put(collectionId, item);
        }
        collections.update(collectionId, dumpJson(body["metadata"]), keyVersion);
        // Computed rather than read back, so update has to raise the stored revision by exactly
        // one. From revision 7 and key version 2 the owner gets 8 and 3.
        return Json{{"revision", collection.revision + 1}, {"key_version", keyVersion}};
    });
    sendJson(response, 200, answer);
}

// The invited person accepts, and the invitation then carries their account and published
// identity; or declines, and the invitation is gone, so it can never be accepted.
void respond(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto invitationId = pathIdentifier(request);
    const Json body = requestObject(request);
    const bool accepted = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        InvitationStore invitations(connection, now);
        const auto invitation = invitations.find(invitationId);
        const auto account = AccountStore(connection).findById(session.accountId);
        // invite stored the address normalized, so the account's is normalized before comparing.
        // An invitation meant for someone else gets the same 404 as one that does not exist.
        if (!invitation || !account || invitation->email != normalizedEmail(account->email))
            throw ApiError(404, refusals::kInvitationNotFound);
        allowOnly(body, {"accept"});
        const bool accept = booleanField(body, "accept");
        // An answer is final: after accepting, the person can neither accept again nor decline
        // here.
        if (invitation->state != InvitationStore::kPending) throw ApiError(409, "Este convite já foi respondido.");
        if (!accept) {
            invitations.remove(invitationId);
            return false;
        }
        // The owner seals the collection key to this identity, so accepting without one would
        // leave nothing to seal to. It is stored with the invitation, which fixes the identity
        // that was accepted with.
        const auto identity = SharingIdentityStore(connection).find(session.accountId);
        if (!identity) throw ApiError(409, "Publique sua identidade antes de aceitar o convite.");
        invitations.accept(invitationId, session.accountId, *identity);
        return true;
    });
    sendJson(response, 200, {{"state", accepted ? InvitationStore::kAccepted : "declined"}});
}

} // namespace

void addSharingMemberRoutes(httplib::Server& server, ServerContext& context) {
    // The handlers keep a reference to the context, which therefore has to outlive the server's
    // use of them.
    const auto route = [&context](RouteHandler handler) { return bindRoute(context, handler); };
    // Each ([^/]+) captures one path segment, numbered from 1, and pathIdentifier reads them by
    // that number. A group added in front would shift the ids in the handlers.
    const std::string collection = kApiPrefix + "/sharing/collections/([^/]+)";
    server.Post(collection + "/invite", route(invite));
    server.Delete(collection + "/invitations/([^/]+)", route(withdraw));
    server.Post(collection + "/invitations/([^/]+)/grant", route(grantAccess));
    server.Delete(collection + "/members/([^/]+)", route(removeMember));
    server.Post(collection + "/rekey", route(rekey));
    server.Post(kApiPrefix + "/sharing/invitations/([^/]+)/respond", route(respond));
}
