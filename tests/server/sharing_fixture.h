#pragma once
// What the sharing tests share: people with their own signed-in client and a published identity,
// and the steps that make a shared collection and its members. Identities, grants and envelopes
// are well-formed random values: the server stores them and never looks inside.

#include "server_fixture.h"

#include <memory>

struct Person {
    SignedIn account;
    std::unique_ptr<ServerClient> client;
    std::string keyId;
    Json identity;

    const std::string& id() const { return account.userId; }
    ServerClient& api() const { return *client; }
};

Json sampleGrant();
Json sampleIdentity(const std::string& userId);

class SharingTest : public ServerTest {
protected:
    using ServerTest::ServerTest;

    // Signs a new account in, opens its vault and publishes its identity.
    Person join(const std::string& email);
    // A collection owned by owner holding new items with the given ids; returns its id.
    std::string createCollection(const Person& owner, const std::vector<std::string>& itemIds = {});
    std::string invite(const Person& owner, const std::string& collectionId, const std::string& email,
                       const std::string& permission);
    void accept(const Person& person, const std::string& invitationId);
    void grant(const Person& owner, const std::string& collectionId, const std::string& invitationId);
    // Invites, accepts and grants: person becomes a member with the permission.
    void addMember(const Person& owner, const std::string& collectionId, const Person& person,
                   const std::string& permission);

    Json detail(const Person& person, const std::string& collectionId);
    // A re-key body removing removedId, built from what owner currently sees.
    Json rekeyBody(const Person& owner, const std::string& collectionId, const std::string& removedId);
    // A write of an item over the revision it has now (0 when new).
    Json itemWrite(std::int64_t revision, std::int64_t keyVersion, bool deleted = false);
};
