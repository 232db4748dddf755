/*
 * Sets up sharing through the server's HTTP API: join() makes a signed-in person with a vault and
 * a published identity, createCollection() gives one of them a collection, and invite(), accept()
 * and grant(), in that order, turn another into a member. Requests go out on the client of the
 * person passed in, so the caller decides whose rights are used. An unexpected status is recorded
 * as a failure but does not stop the test.
 */
#include "sharing_fixture.h"

Json sampleGrant() {
    return {{"sealed_key", randomBase64(230)}, {"signature", randomBase64(64)}};
}

Json sampleIdentity(const std::string& userId) {
    return {{"user_id", userId},
            {"box_key", randomBase64(32)},
            {"sign_key", randomBase64(32)},
            {"proof", randomBase64(64)}};
}

Person SharingTest::join(const std::string& email) {
    // The client starts with no token. openVault() puts the account's token on it, so it has to
    // run before the identity is published with that client.
    Person person{signIn(email), std::make_unique<ServerClient>(server), {}, Json()};
    person.keyId = openVault(person.api(), person.account);
    person.identity = sampleIdentity(person.id());
    const auto published = person.api().post("/sharing/identity", person.identity);
    EXPECT_EQ(published.status, 200) << published.text;
    return person;
}

std::string SharingTest::createCollection(const Person& owner, const std::vector<std::string>& itemIds) {
    const auto id = newUuid();
    Json items = Json::array();
    for (const auto& itemId : itemIds)
        items.push_back({{"id", itemId}, {"envelope", sampleEnvelope()}});
    const auto created = owner.api().post("/sharing/collections", {{"id", id},
                                                                   {"kind", "folder"},
                                                                   {"metadata", sampleEnvelope()},
                                                                   {"grant", sampleGrant()},
                                                                   {"items", items},
                                                                   {"source_deletions", Json::array()}});
    EXPECT_EQ(created.status, 201) << created.text;
    return id;
}

std::string SharingTest::invite(const Person& owner, const std::string& collectionId, const std::string& email,
                                const std::string& permission) {
    const auto sent = owner.api().post("/sharing/collections/" + collectionId + "/invite",
                                       {{"email", email}, {"permission", permission}});
    EXPECT_EQ(sent.status, 201) << sent.text;
    // The id is read only on 201, so a refusal gives an empty string instead of reading a member
    // the answer may lack.
    return sent.status == 201 ? sent.body["id"].get<std::string>() : std::string();
}

void SharingTest::accept(const Person& person, const std::string& invitationId) {
    const auto answered = person.api().post("/sharing/invitations/" + invitationId + "/respond", {{"accept", true}});
    EXPECT_EQ(answered.status, 200) << answered.text;
}

void SharingTest::grant(const Person& owner, const std::string& collectionId, const std::string& invitationId) {
    const auto granted = owner.api().post(
        "/sharing/collections/" + collectionId + "/invitations/" + invitationId + "/grant", sampleGrant());
    EXPECT_EQ(granted.status, 200) << granted.text;
}

void SharingTest::addMember(const Person& owner, const std::string& collectionId, const Person& person,
                            const std::string& permission) {
    // The invitation goes to the person's own address, which is what lets the same person answer
    // it.
    const auto invitation = invite(owner, collectionId, person.account.email, permission);
    accept(person, invitation);
    grant(owner, collectionId, invitation);
}

Json SharingTest::detail(const Person& person, const std::string& collectionId) {
    const auto read = person.api().get("/sharing/collections/" + collectionId);
    EXPECT_EQ(read.status, 200) << read.text;
    return read.body;
}

Json SharingTest::rekeyBody(const Person& owner, const std::string& collectionId, const std::string& removedId) {
    // Revision, members and items come from one read, so the body fits the collection as it was
    // then; a change made before it is sent leaves it out of date.
    const auto current = detail(owner, collectionId);
    Json grants = Json::object();
    // With members A, B and C and C removed, grants gets entries for A and B. The owner is listed
    // as a member too and so gets one.
    for (const auto& member : current["members"])
        if (member["user_id"] != removedId) grants[member["user_id"].get<std::string>()] = sampleGrant();
    Json items = Json::object();
    // Each listed item gets a new envelope, stored under the item's id.
    for (const auto& item : current["items"])
        items[item["id"].get<std::string>()] = sampleEnvelope();
    return {{"remove_user_id", removedId},
            {"revision", current["revision"]},
            {"metadata", sampleEnvelope()},
            {"grants", grants},
            {"items", items}};
}

Json SharingTest::itemWrite(std::int64_t revision, std::int64_t keyVersion, bool deleted) {
    return {{"revision", revision}, {"key_version", keyVersion}, {"deleted", deleted}, {"envelope", sampleEnvelope()}};
}
