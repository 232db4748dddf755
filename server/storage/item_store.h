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

class ItemStore {
public:
    explicit ItemStore(Connection& connection);

    // The item's current revision, or nullopt when the account has no such item.
    std::optional<std::int64_t> currentRevision(const std::string& accountId, const std::string& itemId);
    // Appends a version to the log and makes it current; returns its log position.
    std::int64_t append(const std::string& accountId, const ItemVersion& version);
    // Up to limit entries after the cursor position, oldest first.
    std::vector<LogEntry> changesAfter(const std::string& accountId, std::int64_t cursor, int limit);

private:
    Connection& m_connection;
};
