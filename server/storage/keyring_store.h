#pragma once
// Each account's vault keyring, stored as the client's JSON text, with its credential revision and
// the public half of the vault's trust key (none for a vault created before trust keys existed).

#include <cstdint>
#include <optional>
#include <string>

class Connection;

struct StoredKeyring {
    std::string json;
    std::string keyId;
    std::int64_t credentialRevision = 0;
    std::optional<std::string> lastOperationId;
    std::optional<std::string> trustKey;
};

class KeyringStore {
public:
    explicit KeyringStore(Connection& connection);

    std::optional<StoredKeyring> find(const std::string& accountId);
    // Stores the first keyring at credential revision 1; false when the account already has one.
    bool initialize(const std::string& accountId, const std::string& json, const std::string& keyId,
                    const std::string& trustKey);
    // Registers the trust key of a vault that has none; false when the account has no vault or
    // already has a trust key, which is never replaced.
    bool registerTrustKey(const std::string& accountId, const std::string& trustKey);
    void replace(const std::string& accountId, const std::string& json, std::int64_t credentialRevision,
                 const std::string& operationId);

private:
    Connection& m_connection;
};
