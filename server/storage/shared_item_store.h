#pragma once
// The items of shared collections, current version only: each write replaces the item's
// envelope and raises its revision. Envelopes are stored as the client's JSON text, and count in
// the stored bytes of the collection's owner.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

struct SharedItem {
    std::string itemId;
    std::int64_t revision = 0;
    std::int64_t keyVersion = 0;
    std::string envelopeJson;
    bool deleted = false;
};

class SharedItemStore {
public:
    explicit SharedItemStore(Connection& connection);

    // Items in the order they were first written.
    std::vector<SharedItem> list(const std::string& collectionId);
    std::optional<std::int64_t> currentRevision(const std::string& collectionId, const std::string& itemId);
    // Items the collection holds, those in the trash included.
    std::int64_t count(const std::string& collectionId);
    // Bytes of the item's current envelope, 0 when there is no such item.
    std::int64_t envelopeBytes(const std::string& collectionId, const std::string& itemId);
    // Stores the item, replacing the version it had, and moves the owner's stored bytes by the
    // difference.
    void put(const std::string& collectionId, const SharedItem& item);

private:
    Connection& m_connection;
};
