// Shared collections on the server: the invitation handshake, item writes and re-keying by
// revision, and creating a collection together with archiving the personal copies.

#include "sharing_fixture.h"

#include <latch>
#include <thread>

namespace {

// Walks the handshake in its required order: invite, accept, grant. Each stage is read from both
// sides, and steps out of order or repeated get 409.
TEST_F(SharingTest, InvitationCarriesBothIdentitiesAndGrantMakesAMember) {
    const auto ana = join("ana@example.com");
    // The mixed case is deliberate: the invitation below uses the lower-case address and must
    // still reach this account, and later replies show the address in lower case.
    const auto bia = join("Bia@Example.com");
    const auto collection = createCollection(ana, {newUuid()});
    const auto invitation = invite(ana, collection, "bia@example.com", "edit");
    EXPECT_EQ(server.latestInvitationFrom("bia@example.com"), "ana@example.com") << "the invitation is mailed";

    // Bia sees who invites her, with the identity to compare.
    const auto received = bia.api().get("/sharing/invitations").body["invitations"];
    ASSERT_EQ(received.size(), 1u);
    // The whole object is compared, so a field that is missing or added fails the test as surely
    // as a wrong value.
    EXPECT_EQ(received[0], (Json{{"id", invitation},
                                 {"collection_id", collection},
                                 {"owner_id", ana.id()},
                                 {"owner_email", "ana@example.com"},
                                 {"permission", "edit"},
                                 {"state", "pending"},
                                 {"box_key", ana.identity["box_key"]},
                                 {"sign_key", ana.identity["sign_key"]},
                                 {"proof", ana.identity["proof"]}}));
    // Granting before she accepts is refused.
    EXPECT_EQ(ana.api()
                  .post("/sharing/collections/" + collection + "/invitations/" + invitation + "/grant", sampleGrant())
                  .status,
              409);

    accept(bia, invitation);
    // An invitation takes one answer; accepting again is a conflict, not a silent success.
    EXPECT_EQ(bia.api().post("/sharing/invitations/" + invitation + "/respond", {{"accept", true}}).status, 409);
    const auto sent = detail(ana, collection)["invitations"];
    ASSERT_EQ(sent.size(), 1u);
    // Once accepted, the invitation gives the owner Bia's user id along with her keys and proof.
    EXPECT_EQ(sent[0], (Json{{"id", invitation},
                             {"email", "bia@example.com"},
                             {"permission", "edit"},
                             {"state", "accepted"},
                             {"accepted_by", bia.id()},
                             {"box_key", bia.identity["box_key"]},
                             {"sign_key", bia.identity["sign_key"]},
                             {"proof", bia.identity["proof"]}}));

    // Kept in a variable because the sealed key and signature must later come back to Bia exactly
    // as Ana sent them.
    const auto grantBody = sampleGrant();
    const auto granted =
        ana.api().post("/sharing/collections/" + collection + "/invitations/" + invitation + "/grant", grantBody);
    ASSERT_EQ(granted.status, 200) << granted.text;
    const auto entries = bia.api().get("/sharing/collections").body["collections"];
    ASSERT_EQ(entries.size(), 1u);
    // The listing gives Bia her own sealed key and the owner's identity side by side. The key
    // version is still 1, since granting does not renew the key.
    const auto& entry = entries[0];
    EXPECT_EQ(entry["permission"], "edit");
    EXPECT_EQ(entry["sealed_key"], grantBody["sealed_key"]);
    EXPECT_EQ(entry["signature"], grantBody["signature"]);
    EXPECT_EQ(entry["owner_id"], ana.id());
    EXPECT_EQ(entry["owner_box_key"], ana.identity["box_key"]);
    EXPECT_EQ(entry["owner_sign_key"], ana.identity["sign_key"]);
    EXPECT_EQ(entry["owner_proof"], ana.identity["proof"]);
    EXPECT_EQ(entry["key_version"], 1);

    const auto seen = detail(bia, collection);
    ASSERT_EQ(seen["members"].size(), 2u);
    // The checks rely on the order of members: the owner first, then Bia.
    EXPECT_EQ(seen["members"][0]["user_id"], ana.id());
    EXPECT_EQ(seen["members"][0]["permission"], "owner");
    EXPECT_EQ(seen["members"][1], (Json{{"user_id", bia.id()},
                                        {"email", "bia@example.com"},
                                        {"permission", "edit"},
                                        {"box_key", bia.identity["box_key"]},
                                        {"sign_key", bia.identity["sign_key"]},
                                        {"proof", bia.identity["proof"]}}));
    EXPECT_TRUE(seen["invitations"].empty()) << "only the owner sees invitations; this one became a member";
    EXPECT_TRUE(bia.api().get("/sharing/invitations").body["invitations"].empty());
    // A third spelling of the address is still recognised as the existing member, so a new
    // invitation is refused even with another permission.
    EXPECT_EQ(ana.api()
                  .post("/sharing/collections/" + collection + "/invite",
                        {{"email", "BIA@example.com"}, {"permission", "view"}})
                  .status,
              409);
}

// A re-key body is a snapshot of the collection. The test builds one, lets another member write,
// and expects the outdated body to be refused with 409. It then sends current but incomplete or
// excessive bodies, which get 400, and finally a correct one that replaces the key, the grants and
// every envelope together.
TEST_F(SharingTest, StaleRekeyChangesNothingAndACurrentOneReplacesEverything) {
    const auto ana = join("ana@example.com");
    const auto bia = join("bia@example.com");
    const auto caio = join("caio@example.com");
    const auto first = newUuid();
    const auto collection = createCollection(ana, {first, newUuid()});
    addMember(ana, collection, bia, "edit");
    addMember(ana, collection, caio, "view");
    const auto path = "/sharing/collections/" + collection;

    // Ana prepares the re-key; meanwhile Bia saves an item.
    const auto stale = rekeyBody(ana, collection, caio.id());
    // This write moves the item from revision 1 to 2, which is what makes the body prepared above
    // stale.
    ASSERT_EQ(bia.api().put(path + "/items/" + first, itemWrite(1, 1)).status, 200);
    // Gathers the raw text seen by all three people, so a refused re-key that touched items,
    // members or any listed grant would show as a difference.
    const auto shared = [&] {
        return ana.api().get(path).text + bia.api().get("/sharing/collections").text +
               caio.api().get("/sharing/collections").text;
    };
    const auto before = shared();
    const auto refused = ana.api().post(path + "/rekey", stale);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.message(), "O compartilhamento foi alterado. Sincronize novamente.");
    EXPECT_EQ(shared(), before);

    // A current re-key must cover every remaining member and every item, and no one else.
    auto missingItem = rekeyBody(ana, collection, caio.id());
    // From here the bodies are built after Bia's save, so they are current and their refusal is
    // 400 for the content, not 409 for staleness.
    missingItem["items"].erase(first);
    auto removedStillGranted = rekeyBody(ana, collection, caio.id());
    removedStillGranted["grants"][caio.id()] = sampleGrant();
    auto strangerGranted = rekeyBody(ana, collection, caio.id());
    // One grant is taken out and one put in, so the number of grants stays right. Only a
    // comparison of the ids themselves can catch this body.
    strangerGranted["grants"].erase(bia.id());
    strangerGranted["grants"][newUuid()] = sampleGrant();
    for (const auto& body : {missingItem, removedStillGranted, strangerGranted})
        EXPECT_EQ(ana.api().post(path + "/rekey", body).status, 400) << body.dump();
    // The same status as when the owner tries to leave through the member removal route.
    EXPECT_EQ(ana.api().post(path + "/rekey", rekeyBody(ana, collection, ana.id())).status, 409)
        << "the owner cannot remove themself";
    EXPECT_EQ(shared(), before);

    // Built afresh from the current state; the refused attempts above changed nothing, so it is
    // accepted.
    const auto body = rekeyBody(ana, collection, caio.id());
    const auto revisionBefore = detail(ana, collection)["revision"].get<std::int64_t>();
    const auto done = ana.api().post(path + "/rekey", body);
    ASSERT_EQ(done.status, 200) << done.text;
    const auto after = detail(ana, collection);
    EXPECT_EQ(after["key_version"], 2);
    // The whole re-key counts as one change of the collection, although it rewrites two items and
    // drops a member.
    EXPECT_EQ(after["revision"], revisionBefore + 1);
    ASSERT_EQ(after["members"].size(), 2u);
    for (const auto& sharedItem : after["items"]) {
        EXPECT_EQ(sharedItem["key_version"], 2);
        // The body keys its items by id, so each stored envelope is looked up by id and not by
        // position.
        EXPECT_EQ(sharedItem["envelope"], body["items"][sharedItem["id"].get<std::string>()]);
    }
    // Relies on the item Bia saved being listed first. It went 1, 2 by her save and 3 by the
    // re-key, while the other went only from 1 to 2.
    EXPECT_EQ(after["items"][0]["revision"], 3) << "saved once, then re-keyed";
    EXPECT_EQ(after["items"][1]["revision"], 2);
    const auto biaEntry = bia.api().get("/sharing/collections").body["collections"][0];
    // Bia's access continues through the new sealed key made for her in the re-key body.
    EXPECT_EQ(biaEntry["sealed_key"], body["grants"][bia.id()]["sealed_key"]);
    EXPECT_EQ(biaEntry["key_version"], 2);
    EXPECT_TRUE(caio.api().get("/sharing/collections").body["collections"].empty());
    EXPECT_EQ(caio.api().get(path).status, 404);
    // A write still sealed under the old key version is refused.
    EXPECT_EQ(bia.api().put(path + "/items/" + first, itemWrite(3, 1)).status, 409);
    // Revision 3 was also right in the refused write above, so the key version alone decided that
    // case. The refusal left the item at 3, which is why the same revision still works here.
    EXPECT_EQ(bia.api().put(path + "/items/" + first, itemWrite(3, 2)).status, 200);
}

// Ana and Bia write the same item from the same revision at the same moment, ten times over. In
// each round one write must be stored and the other refused, with no lost update and no double
// success.
TEST_F(SharingTest, ConcurrentWritesAtOneRevisionHaveExactlyOneWinner) {
    const auto ana = join("ana@example.com");
    const auto bia = join("bia@example.com");
    const auto item = newUuid();
    const auto collection = createCollection(ana, {item});
    addMember(ana, collection, bia, "edit");
    const auto path = "/sharing/collections/" + collection + "/items/" + item;

    // The counter doubles as the item's current revision: it starts at 1, and each round's single
    // winner raises it by one. If a round stored no write or two, the next round would start from
    // the wrong number.
    for (std::int64_t revision = 1; revision <= 10; ++revision) {
        // Each writer has an envelope of their own, so the stored one can be matched to the
        // winner.
        const Json writes[] = {itemWrite(revision, 1), itemWrite(revision, 1)};
        Reply replies[2];
        // Holds each thread until both have arrived, so the two requests overlap as closely as
        // possible.
        std::latch start(2);
        // Runs on two threads at once. Each call uses its own client and writes only its own
        // element of replies, so the threads share nothing that needs a lock.
        const auto write = [&](int who) {
            ServerClient client(server);
            client.setToken((who == 0 ? ana : bia).account.token);
            // The client and token are ready before this point, leaving only the request itself to
            // race.
            start.arrive_and_wait();
            replies[who] = client.put(path, writes[who]);
        };
        std::thread first(write, 0);
        std::thread second(write, 1);
        // Both threads must finish before replies is read and before the latch and arrays they
        // refer to go out of scope.
        first.join();
        second.join();
        // The sum accepts either order of winner and loser. Two successes would give 400 and two
        // conflicts 818, not 609.
        ASSERT_EQ(replies[0].status + replies[1].status, 200 + 409) << replies[0].text << replies[1].text;
        const int winner = replies[0].status == 200 ? 0 : 1;
        const auto stored = detail(ana, collection)["items"][0];
        EXPECT_EQ(stored["revision"], revision + 1);
        // The reply and the stored data must agree: the writer who was told 200 is the one whose
        // envelope is kept.
        EXPECT_EQ(stored["envelope"], writes[winner]["envelope"]);
    }
}

// The revision sent with a write says what the writer believes is stored: 0 for a new item,
// otherwise the current number. A wrong belief either way is a conflict.
TEST_F(SharingTest, NewItemsStartFromRevisionZeroAndViewersOnlyRead) {
    const auto ana = join("ana@example.com");
    const auto bia = join("bia@example.com");
    const auto collection = createCollection(ana);
    addMember(ana, collection, bia, "view");
    const auto path = "/sharing/collections/" + collection + "/items/";
    const auto item = newUuid();
    EXPECT_EQ(ana.api().put(path + item, itemWrite(1, 1)).status, 409) << "no such item yet";
    // Revision 0 creates the item, answered with 201 and revision 1 instead of the 200 an update
    // gets.
    const auto created = ana.api().put(path + item, itemWrite(0, 1));
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.body, (Json{{"item_id", item}, {"revision", 1}}));
    EXPECT_EQ(ana.api().put(path + item, itemWrite(0, 1)).status, 409) << "it exists now";
    // Bia gets 403 and not 404, since as a viewer she may know the collection exists. The id is
    // new and the revision 0, so nothing but her permission stands in the way.
    EXPECT_EQ(bia.api().put(path + newUuid(), itemWrite(0, 1)).status, 403);
    // The last argument marks the item as deleted. This is an ordinary update from revision 1, and
    // the item stays in the listing with its flag set.
    const auto trashed = ana.api().put(path + item, itemWrite(1, 1, true));
    EXPECT_EQ(trashed.status, 200);
    EXPECT_EQ(detail(bia, collection)["items"][0]["deleted"], true);
}

// Creating a shared collection from a personal item also writes a new revision of the personal
// copy. The test shows that both happen or neither does.
TEST_F(SharingTest, CreatingArchivesThePersonalCopiesInTheSameTransaction) {
    const auto ana = join("ana@example.com");
    const auto personal = newUuid();
    ASSERT_EQ(ana.api().post("/vault/items", newItem(personal, ana.keyId)).status, 201);
    // The same personal id appears under items, as the shared copy, and under source_deletions, as
    // the copy to archive. The revision argument is what the sender believes the personal copy is
    // at.
    const auto body = [&](const std::string& id, std::int64_t revision) {
        return Json{{"id", id},
                    {"kind", "item"},
                    {"metadata", sampleEnvelope()},
                    {"grant", sampleGrant()},
                    {"items", Json::array({{{"id", personal}, {"envelope", sampleEnvelope()}}})},
                    {"source_deletions",
                     Json::array({{{"id", personal}, {"revision", revision}, {"envelope", sampleEnvelope()}}})}};
    };

    // A personal copy changed meanwhile: nothing is created.
    const auto staleId = newUuid();
    // The personal copy is at revision 1, so claiming 2 is a conflict that stops the whole
    // request.
    EXPECT_EQ(ana.api().post("/sharing/collections", body(staleId, 2)).status, 409);
    EXPECT_EQ(ana.api().get("/sharing/collections/" + staleId).status, 404);
    // Just the original upload is in the log; the refused request left no entry.
    EXPECT_EQ(ana.api().get("/sync/changes?cursor=0").body["changes"].size(), 1u);

    const auto id = newUuid();
    // Kept so that the archive envelope in the log can be compared with the one sent.
    const auto sent = body(id, 1);
    ASSERT_EQ(ana.api().post("/sharing/collections", sent).status, 201);
    const auto log = ana.api().get("/sync/changes?cursor=0").body["changes"];
    ASSERT_EQ(log.size(), 2u);
    // The archive is logged as a normal change: revision 1 becomes 2 with the envelope from
    // source_deletions. Despite that name, the entry's deleted flag stays false.
    EXPECT_EQ(log[1], (Json{{"item_id", personal},
                            {"revision", 2},
                            {"key_id", ana.keyId},
                            {"envelope", sent["source_deletions"][0]["envelope"]},
                            {"deleted", false}}));
    const auto created = detail(ana, id);
    EXPECT_EQ(created["kind"], "item");
    EXPECT_EQ(created["revision"], 1);
    EXPECT_EQ(created["key_version"], 1);
    ASSERT_EQ(created["items"].size(), 1u);
    // The shared copy counts its own revisions from 1, although the personal copy with the same id
    // is now at 2.
    EXPECT_EQ(created["items"][0]["revision"], 1);
    EXPECT_EQ(created["items"][0]["key_version"], 1);
}

// Starts the server with an account quota of 1 MiB, small enough for a few large envelopes to
// reach it.
class SharingQuotaTest : public SharingTest {
protected:
    SharingQuotaTest()
        : SharingTest({"--account-quota-mib", "1"}) {}
};

// Archiving is itself a write that counts towards the quota. When it does not fit, the collection
// must not be created either.
TEST_F(SharingQuotaTest, ArchivingPastTheQuotaCreatesNothing) {
    const auto ana = join("ana@example.com");
    const auto personal = newUuid();
    auto large = newItem(personal, ana.keyId);
    large["envelope"] = sampleEnvelope(300'000);
    ASSERT_EQ(ana.api().post("/vault/items", large).status, 201);
    // The same large envelope under a second id. Both uploads still fit; the archive envelope of
    // the same size does not.
    large["id"] = newUuid();
    ASSERT_EQ(ana.api().post("/vault/items", large).status, 201);

    const auto id = newUuid();
    // The source revision 1 is correct here, so the refusal can only come from storage and not
    // from a revision conflict.
    const auto refused =
        ana.api().post("/sharing/collections",
                       {{"id", id},
                        {"kind", "item"},
                        {"metadata", sampleEnvelope()},
                        {"grant", sampleGrant()},
                        {"items", Json::array({{{"id", personal}, {"envelope", sampleEnvelope()}}})},
                        {"source_deletions",
                         Json::array({{{"id", personal}, {"revision", 1}, {"envelope", sampleEnvelope(300'000)}}})}});
    EXPECT_EQ(refused.status, 507);
    EXPECT_EQ(refused.message(), "Este cofre atingiu o limite de armazenamento da conta. A alteração não foi salva.");
    EXPECT_EQ(ana.api().get("/sharing/collections/" + id).status, 404);
    // The two entries are the two uploads, so the archive write was not logged.
    EXPECT_EQ(ana.api().get("/sync/changes?cursor=0").body["changes"].size(), 2u);
}

// Each case sends one request with a named flaw and expects 400, with the collection and Ana's
// listing unchanged afterwards.
TEST_F(SharingTest, MalformedRequestsAreRefusedWithoutChanges) {
    const auto ana = join("ana@example.com");
    const auto collection = createCollection(ana, {newUuid()});
    const auto path = "/sharing/collections/" + collection;
    auto identity = ana.identity;
    // The other fields remain Ana's real identity, so the length of this key is the only flaw.
    identity["box_key"] = randomBase64(31);
    auto noProof = ana.identity;
    noProof.erase("proof");
    auto badGrant = sampleGrant();
    badGrant["signature"] = randomBase64(63);
    // Taken once, before any case runs; each case is compared with this same text, so a change
    // made by one would also show in those after it.
    const auto before = ana.api().get(path).text + ana.api().get("/sharing/collections").text;
    // The request is wrapped in a function so that it is sent inside the loop, not while the table
    // is being built.
    struct Case {
        const char* name;
        std::function<Reply()> call;
    };
    const Case cases[] = {
        {"31-byte box key", [&] { return ana.api().post("/sharing/identity", identity); }},
        {"identity without proof", [&] { return ana.api().post("/sharing/identity", noProof); }},
        {"63-byte signature",
         [&] {
             return ana.api().post("/sharing/collections", {{"id", newUuid()},
                                                            {"kind", "folder"},
                                                            {"metadata", sampleEnvelope()},
                                                            {"grant", badGrant},
                                                            {"items", Json::array()},
                                                            {"source_deletions", Json::array()}});
         }},
        {"unknown kind",
         [&] {
             // Differs from the case above in having an intact grant and a kind the server does
             // not know.
             return ana.api().post("/sharing/collections", {{"id", newUuid()},
                                                            {"kind", "vault"},
                                                            {"metadata", sampleEnvelope()},
                                                            {"grant", sampleGrant()},
                                                            {"items", Json::array()},
                                                            {"source_deletions", Json::array()}});
         }},
        {"item that is no envelope",
         [&] {
             // Revision 0 with key version 1 would be right for a new item, so the envelope, a
             // plain string, is what gets refused.
             return ana.api().put(path + "/items/" + newUuid(),
                                  {{"revision", 0}, {"key_version", 1}, {"deleted", false}, {"envelope", "x"}});
         }},
        {"invitation without an address",
         [&] {
             // The address is a single space: present as a string, but blank.
             return ana.api().post(path + "/invite", {{"email", " "}, {"permission", "view"}});
         }},
        {"invitation as owner",
         [&] {
             // Ownership cannot be handed out by invitation, even though "owner" is a permission
             // the member list shows.
             return ana.api().post(path + "/invite", {{"email", "x@example.com"}, {"permission", "owner"}});
         }},
        {"rename with a fractional revision",
         [&] {
             // Equal to 1 in value but sent as 1.0, and the server wants an integer.
             return ana.api().put(path, {{"revision", 1.0}, {"key_version", 1}, {"metadata", sampleEnvelope()}});
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call().status, 400) << c.name;
        EXPECT_EQ(ana.api().get(path).text + ana.api().get("/sharing/collections").text, before) << c.name;
    }
}

} // namespace
