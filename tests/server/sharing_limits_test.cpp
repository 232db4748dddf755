// What one account can make the server keep and send through sharing: shared items count against
// the owner's storage quota and a collection holds at most 5 000 items; invitations are limited
// per sender and per address, expire after 30 days, and can be declined.

#include "sharing_fixture.h"

#include <functional>

namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;

// Runs a server whose accounts have a 1 MiB quota, so a few large writes reach it. The 300,000
// bytes of a large envelope become 400,000 base64 characters: two make 800,000, below the quota's
// 1,048,576, and three make 1,200,000, above it.
class SharedStorageTest : public SharingTest {
protected:
    SharedStorageTest()
        : SharingTest({"--account-quota-mib", "1"}) {}

    // About 400 KB of sealed text: two fit in the 1 MiB quota, three do not.
    static Json largeEnvelope() { return sampleEnvelope(300'000); }

    Reply writePersonal(const Person& person, Json envelope) {
        auto body = newItem(newUuid(), person.keyId);
        body["envelope"] = std::move(envelope);
        return person.api().post("/vault/items", body);
    }

    // Revision 0 is for a new item, and key version 1 fits a collection that has not been
    // re-keyed. A caller replacing an existing item has to put that item's revision in.
    static Json sharedWrite(Json envelope) {
        return {{"revision", 0}, {"key_version", 1}, {"deleted", false}, {"envelope", std::move(envelope)}};
    }
};

// Nearly fills Ana's quota with one personal item and one shared item written by Bia, then tries
// to go past it by the routes listed as cases. The collection and the membership are set up first,
// while there is room for them.
TEST_F(SharedStorageTest, SharedItemsCountAgainstTheOwnersQuotaWhoeverWritesThem) {
    const auto ana = join("ana@example.com");
    const auto bia = join("bia@example.com");
    const auto collection = createCollection(ana, {newUuid()});
    addMember(ana, collection, bia, "edit");
    const auto items = "/sharing/collections/" + collection + "/items/";
    ASSERT_EQ(writePersonal(ana, largeEnvelope()).status, 201);

    // Bia's write into Ana's collection is Ana's storage, not Bia's.
    ASSERT_EQ(bia.api().put(items + newUuid(), sharedWrite(largeEnvelope())).status, 201);
    const auto full = writePersonal(ana, largeEnvelope());
    EXPECT_EQ(full.status, 507);
    EXPECT_EQ(full.message(), "Este cofre atingiu o limite de armazenamento da conta. A alteração não foi salva.");
    EXPECT_EQ(writePersonal(bia, largeEnvelope()).status, 201);
    // Two large envelopes leave a little under 250,000 bytes, so a 48-byte envelope is accepted
    // where a large one was refused.
    EXPECT_EQ(writePersonal(ana, sampleEnvelope()).status, 201) << "what is left still fits";

    // Every way of growing a collection meets the same limit, and changes nothing when refused.
    const auto path = "/sharing/collections/" + collection;
    const auto shared = [&] { return ana.api().get(path).text + ana.api().get("/sharing/collections").text; };
    const auto before = shared();
    // Starts from a valid re-key body and swaps its envelopes for large ones. The two shared items
    // then take 800,000 characters, and Ana's large personal item brings the total to 1,200,000.
    auto grownRekey = rekeyBody(ana, collection, bia.id());
    for (auto& [id, envelope] : grownRekey["items"].items())
        envelope = largeEnvelope();
    // The case needs the small item the collection was created with, taken here as the first in
    // the list: a large envelope in its place adds about 400,000, while replacing Bia's large item
    // would add next to nothing.
    const auto firstItem = detail(ana, collection)["items"][0];
    Json grownReplacement = sharedWrite(largeEnvelope());
    grownReplacement["revision"] = firstItem["revision"];
    const std::string newCollection = newUuid();
    struct Case {
        const char* name;
        std::function<Reply()> call;
    };
    const Case cases[] = {
        {"a new item by a member", [&] { return bia.api().put(items + newUuid(), sharedWrite(largeEnvelope())); }},
        {"an item replaced by a larger one",
         [&] { return bia.api().put(items + firstItem["id"].get<std::string>(), grownReplacement); }},
        {"a re-key with larger envelopes", [&] { return ana.api().post(path + "/rekey", grownRekey); }},
        {"the first items of a new collection",
         [&] {
             // A collection's first items count against the person who creates it, here Ana.
             return ana.api().post("/sharing/collections",
                                   {{"id", newCollection},
                                    {"kind", "folder"},
                                    {"metadata", sampleEnvelope()},
                                    {"grant", sampleGrant()},
                                    {"items", Json::array({{{"id", newUuid()}, {"envelope", largeEnvelope()}}})},
                                    {"source_deletions", Json::array()}});
         }},
    };
    // The re-key and replacement bodies were built before the loop and stay current because the
    // refused cases leave the collection as it was.
    for (const Case& c : cases) {
        const auto refused = c.call();
        EXPECT_EQ(refused.status, 507) << c.name << ": " << refused.text;
        EXPECT_EQ(shared(), before) << c.name;
    }
    EXPECT_EQ(ana.api().get("/sharing/collections/" + newCollection).status, 404);
}

// Checks the limit both ways: creating a collection with too many items, and adding one to a full
// collection. The envelopes hold just 16 random bytes, so 5,000 items fit in the storage quota and
// the refusal is 409 for the count, not 507 for the size.
TEST_F(SharingTest, ACollectionHoldsAtMostFiveThousandItems) {
    const auto ana = join("ana@example.com");
    const auto creation = [&](std::size_t count) {
        Json items = Json::array();
        for (std::size_t i = 0; i < count; ++i)
            items.push_back({{"id", newUuid()}, {"envelope", sampleEnvelope(16)}});
        return Json{{"id", newUuid()},
                    {"kind", "folder"},
                    {"metadata", sampleEnvelope()},
                    {"grant", sampleGrant()},
                    {"items", std::move(items)},
                    {"source_deletions", Json::array()}};
    };
    const auto tooMany = creation(5'001);
    const auto refused = ana.api().post("/sharing/collections", tooMany);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.message(), "Este compartilhamento atingiu o limite de 5.000 itens.");
    EXPECT_EQ(ana.api().get("/sharing/collections/" + tooMany["id"].get<std::string>()).status, 404);

    const auto full = creation(5'000);
    ASSERT_EQ(ana.api().post("/sharing/collections", full).status, 201);
    const auto items = "/sharing/collections/" + full["id"].get<std::string>() + "/items/";
    const Json newItem = {{"revision", 0}, {"key_version", 1}, {"deleted", false}, {"envelope", sampleEnvelope()}};
    const auto another = ana.api().put(items + newUuid(), newItem);
    EXPECT_EQ(another.status, 409);
    EXPECT_EQ(another.message(), "Este compartilhamento atingiu o limite de 5.000 itens.");
    // Revision 1 is what an item has after the creation. This write marks the item deleted, yet
    // the count below is still 5,000, so a deleted item keeps its place in the list.
    const Json replacement = {{"revision", 1}, {"key_version", 1}, {"deleted", true}, {"envelope", sampleEnvelope()}};
    EXPECT_EQ(ana.api().put(items + full["items"][0]["id"].get<std::string>(), replacement).status, 200)
        << "items already there can still change";
    EXPECT_EQ(detail(ana, full["id"].get<std::string>())["items"].size(), 5'000u);
}

class InvitationTest : public SharingTest {
protected:
    // A new sign-in session for the person, as after hours or days away.
    void signInAgain(const Person& person) {
        // Logs in on the fixture's own client and then puts the new token on the person's client,
        // which drops the old one.
        const auto reply =
            api.post("/auth/login", loginBody(person.account.email, kPassword, freshAuthenticatorCode()));
        ASSERT_EQ(reply.status, 200) << reply.text;
        person.api().setToken(reply.body["token"].get<std::string>());
    }
};

// Meets two limits in turn: three invitations a day to one address, whoever sends them, and twenty
// an hour from one account. The clock is then moved on to show that both end.
TEST_F(InvitationTest, InvitationsAreLimitedPerSenderAndPerAddressAndRefusedOnesSendNoMail) {
    const auto ana = join("ana@example.com");
    const auto caio = join("caio@example.com");
    const auto collection = createCollection(ana);
    const auto invitePath = "/sharing/collections/" + collection + "/invite";

    // Three to one address in a day, even when each is withdrawn before the next.
    for (int i = 0; i < 3; ++i) {
        const auto sent = invite(ana, collection, "bia@example.com", "view");
        ASSERT_EQ(ana.api().del("/sharing/collections/" + collection + "/invitations/" + sent).status, 200);
    }
    const auto caiosCollection = createCollection(caio);
    // Sent by another person and partly in capitals: the limit belongs to the address and ignores
    // letter case.
    const auto fourth = caio.api().post("/sharing/collections/" + caiosCollection + "/invite",
                                        {{"email", "BIA@example.com"}, {"permission", "view"}});
    EXPECT_EQ(fourth.status, 429);
    EXPECT_EQ(fourth.message(), "Este e-mail já recebeu muitos convites hoje. Tente novamente amanhã.");
    EXPECT_EQ(server.latestInvitationFrom("bia@example.com"), "ana@example.com") << "no mail for a refused one";

    // Twenty from one account in an hour; the refused address above did not count against Caio.
    for (int i = 1; i <= 20; ++i)
        invite(caio, caiosCollection, "pessoa" + std::to_string(i) + "@example.com", "view");
    // Had Caio's refused invitation counted, pessoa20 would have been his twenty-first and
    // invite() would have failed in the loop; as it is, pessoa21 is the first past the limit.
    const auto tooMany =
        caio.api().post("/sharing/collections/" + caiosCollection + "/invite",
                        {{"email", "pessoa21@example.com"}, {"permission", "view"}});
    EXPECT_EQ(tooMany.status, 429);
    EXPECT_EQ(tooMany.message(), "Você enviou muitos convites na última hora. Aguarde e tente novamente mais tarde.");
    EXPECT_EQ(server.latestInvitationFrom("pessoa21@example.com"), "");
    EXPECT_EQ(ana.api().post(invitePath, {{"email", "dani@example.com"}, {"permission", "view"}}).status, 201)
        << "another sender is not held back";

    // An hour is enough for Caio's own limit. The limit on bia's address lasts a day, so that
    // check waits for the next jump.
    server.shiftClock(60 * 60);
    signInAgain(caio);
    invite(caio, caiosCollection, "pessoa21@example.com", "view");
    EXPECT_EQ(server.latestInvitationFrom("pessoa21@example.com"), "caio@example.com");
    server.shiftClock(kDay);
    signInAgain(caio);
    invite(caio, caiosCollection, "bia@example.com", "view");
    EXPECT_EQ(server.latestInvitationFrom("bia@example.com"), "caio@example.com");
}

// Covers an unanswered invitation and an accepted one still waiting for its grant; both lapse.
TEST_F(InvitationTest, InvitationsExpireAfterThirtyDays) {
    const auto ana = join("ana@example.com");
    const auto bia = join("bia@example.com");
    const auto collection = createCollection(ana);
    const auto pending = invite(ana, collection, "bia@example.com", "view");
    const auto other = createCollection(ana);
    const auto accepted = invite(ana, other, "bia@example.com", "edit");
    accept(bia, accepted);
    // New logins after a jump keep the checks independent of how long the old tokens last. Each
    // login may move the clock by up to 30 seconds, so the pair adds at most a minute.
    const auto signInBoth = [&] {
        signInAgain(ana);
        signInAgain(bia);
    };

    // This is 2,592,000 less 600 seconds. The logins add up to 60, so the check falls about nine
    // minutes before the limit, and the next 600 seconds pass it.
    server.shiftClock(30 * kDay - 10 * 60);
    signInBoth();
    EXPECT_EQ(bia.api().get("/sharing/invitations").body["invitations"].size(), 2u) << "minutes before";

    server.shiftClock(10 * 60);
    signInBoth();
    EXPECT_TRUE(bia.api().get("/sharing/invitations").body["invitations"].empty());
    EXPECT_TRUE(detail(ana, collection)["invitations"].empty());
    EXPECT_TRUE(detail(ana, other)["invitations"].empty());
    EXPECT_EQ(bia.api().post("/sharing/invitations/" + pending + "/respond", {{"accept", true}}).status, 404);
    EXPECT_EQ(ana.api()
                  .post("/sharing/collections/" + other + "/invitations/" + accepted + "/grant", sampleGrant())
                  .status,
              404);
    EXPECT_EQ(detail(ana, other)["members"].size(), 1u);
    // An expired invitation does not block a new one to the same address; invite() itself checks
    // for 201.
    invite(ana, collection, "bia@example.com", "view");
}

// Takes one invitation through an answer by the wrong person, a decline and later answers, then a
// second one through acceptance. A declined invitation is gone for both sides, so answering it
// again gets 404, while an accepted one still exists and a change of mind gets 409.
TEST_F(SharingTest, ADeclinedInvitationCanNeverBeAccepted) {
    const auto ana = join("ana@example.com");
    const auto bia = join("bia@example.com");
    const auto caio = join("caio@example.com");
    const auto collection = createCollection(ana);
    const auto invitation = invite(ana, collection, "bia@example.com", "edit");
    const auto respond = [&](const Person& person, bool accept) {
        return person.api().post("/sharing/invitations/" + invitation + "/respond", {{"accept", accept}});
    };

    EXPECT_EQ(respond(caio, false).status, 404) << "only the invited person answers";
    const auto declined = respond(bia, false);
    ASSERT_EQ(declined.status, 200) << declined.text;
    EXPECT_EQ(declined.body, (Json{{"state", "declined"}}));
    EXPECT_TRUE(bia.api().get("/sharing/invitations").body["invitations"].empty());
    EXPECT_TRUE(detail(ana, collection)["invitations"].empty());
    EXPECT_EQ(respond(bia, true).status, 404);
    EXPECT_EQ(respond(bia, false).status, 404);

    // Once accepted, the answer stands.
    const auto again = invite(ana, collection, "bia@example.com", "edit");
    accept(bia, again);
    EXPECT_EQ(bia.api().post("/sharing/invitations/" + again + "/respond", {{"accept", false}}).status, 409);
    EXPECT_EQ(detail(ana, collection)["invitations"][0]["state"], "accepted");
}

} // namespace
