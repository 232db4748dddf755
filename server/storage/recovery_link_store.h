#pragma once
// Account recovery links: a secret token per link, kept as its hash, valid for 30 minutes and
// usable once.

#include <cstdint>
#include <optional>
#include <string>

class Connection;

class RecoveryLinkStore {
public:
    static constexpr std::int64_t kLifetime = 30 * 60;

    explicit RecoveryLinkStore(Connection& connection);

    // Returns the token to put in the link.
    std::string create(const std::string& accountId, std::int64_t now);
    // The account of a live token.
    std::optional<std::string> accountOf(const std::string& token, std::int64_t now);
    // Ends every link of the account.
    void removeAll(const std::string& accountId);

private:
    Connection& m_connection;
};
