#pragma once
// Pending e-mailed sign-in codes: single use, expiring, and burnt after a few wrong guesses.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string>

class Connection;

struct EmailChallenge {
    std::string id;
    std::string accountId;
    Bytes codeHash;
    int failures = 0;
};

class EmailChallengeStore {
public:
    static constexpr std::int64_t kLifetime = 10 * 60;

    explicit EmailChallengeStore(Connection& connection);

    // Stores the hash of a new code and returns the challenge id.
    std::string create(const std::string& accountId, const std::string& code, std::int64_t now);
    // A live challenge; expired ones are gone.
    std::optional<EmailChallenge> find(const std::string& id, std::int64_t now);
    // Counts a wrong code and returns the failures so far.
    int countFailure(const std::string& id);
    void remove(const std::string& id);

private:
    Connection& m_connection;
};
