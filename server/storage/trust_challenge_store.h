#pragma once
// The nonces a session signs with the vault's trust key to become a trusted device: 32 random
// bytes each, bound to the session that asked, valid for 5 minutes and for one use.

#include "core/base64.h"

#include <cstdint>
#include <string>

class Connection;

class TrustChallengeStore {
public:
    static constexpr std::int64_t kLifetime = 5 * 60;

    explicit TrustChallengeStore(Connection& connection);

    // Returns the nonce as Base64 text.
    std::string create(const Bytes& sessionTokenHash, std::int64_t now);
    // Takes a live nonce of the session: true once, false for any other nonce and ever after.
    bool take(const std::string& nonce, const Bytes& sessionTokenHash, std::int64_t now);

private:
    Connection& m_connection;
};
