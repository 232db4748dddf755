#pragma once
// Personal items as an append-only change log per account: every accepted write is one entry,
// numbered by the account's log position, with the envelope stored as the client's JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

struct ItemVersion {
    std::string itemId;
    std::int64_t revision = 0;
    std::string keyId;
    std::string envelopeJson;
    bool deleted = false;
};

struct LogEntry {
    std::int64_t position = 0;
    ItemVersion version;
};

struct ChangePage {
    std::vector<LogEntry> entries;
    // True when entries follow the last one given.
    bool hasMore = false;
};

class ItemStore {
public:
    explicit ItemStore(Connection& connection);

    // The item's current revision, or nullopt when the account has no such item.
    std::optional<std::int64_t> currentRevision(const std::string& accountId, const std::string& itemId);
    // Appends a version to the log and makes it current, counting it in the account's stored
    // bytes; returns its log position.
    std::int64_t append(const std::string& accountId, const ItemVersion& version);
    // Entries after the cursor position, oldest first: at most maxEntries, and no more than fit in
    // maxBytes (but always one, when there is one).
    ChangePage changesAfter(const std::string& accountId, std::int64_t cursor, int maxEntries, std::size_t maxBytes);

private:
    Connection& m_connection;
};
