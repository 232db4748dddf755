#pragma once
// Shared collections and their members. A collection holds its sealed metadata, its revision
// (raised by every change to its metadata, members or items, so a re-key can tell that it saw
// the latest state) and the version of its key. Each member row holds that member's grant.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

struct Collection {
    std::string id;
    std::string ownerId;
    std::string kind;
    std::string metadataJson;
    std::int64_t revision = 0;
    std::int64_t keyVersion = 0;
};

struct Grant {
    std::string sealedKey;
    std::string signature;
};

struct Member {
    std::string accountId;
    std::string permission;
    Grant grant;
};

struct Membership {
    Collection collection;
    Member member;
};

class CollectionStore {
public:
    explicit CollectionStore(Connection& connection);

    std::optional<Collection> find(const std::string& id);
    // Creates the collection with its owner as the first member.
    void create(const Collection& collection, const Grant& ownerGrant, std::int64_t now);
    // The account's own member row in the collection, if it is a member.
    std::optional<Membership> membership(const std::string& collectionId, const std::string& accountId);
    // Every collection the account is a member of, in the order they were created.
    std::vector<Membership> memberships(const std::string& accountId);
    // Members in the order they joined, the owner first.
    std::vector<Member> members(const std::string& collectionId);

    void addMember(const std::string& collectionId, const Member& member);
    void removeMember(const std::string& collectionId, const std::string& accountId);
    void replaceGrant(const std::string& collectionId, const std::string& accountId, const Grant& grant);
    // Raises the revision by one and returns the new one.
    std::int64_t touch(const std::string& collectionId);
    // Replaces the metadata, raises the revision by one and sets the key version.
    void update(const std::string& collectionId, const std::string& metadataJson, std::int64_t keyVersion);

private:
    Connection& m_connection;
};
