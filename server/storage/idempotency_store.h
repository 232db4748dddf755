#pragma once
// The first answer to each "Idempotency-Key" of an account, kept for a day, so that a retried
// write gets that answer again instead of being applied twice.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string>

class Connection;

struct RememberedAnswer {
    Bytes requestDigest;
    int status = 0;
    std::string body;
};

class IdempotencyStore {
public:
    static constexpr std::int64_t kRetention = 24 * 60 * 60;

    explicit IdempotencyStore(Connection& connection);

    std::optional<RememberedAnswer> find(const std::string& accountId, const std::string& key, std::int64_t now);
    void remember(const std::string& accountId, const std::string& key, const RememberedAnswer& answer,
                  std::int64_t now);

private:
    Connection& m_connection;
};
