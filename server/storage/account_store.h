#pragma once
// Accounts: sign-in e-mail, password hash, authenticator secret and the addresses that may
// receive sign-in codes and recovery links.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Connection;

struct Account {
    std::string id;
    std::string email;
    std::string passwordHash;
    std::optional<Bytes> authenticatorSecret;
    // The authenticator time step of the last sign-in; only later steps are accepted.
    std::int64_t authenticatorStep = 0;
};

struct EmailDestination {
    std::string id;
    std::string label;
    std::string address;
};

struct NewAccount {
    std::string email;
    std::string passwordHash;
    std::optional<Bytes> authenticatorSecret;
    // Label and address of each destination, in the order they are offered.
    std::vector<std::pair<std::string, std::string>> destinations;
};

// E-mail addresses compare without regard to ASCII case.
std::string normalizedEmail(std::string_view email);

class AccountStore {
public:
    explicit AccountStore(Connection& connection);

    // The new account's id, or nullopt when the e-mail is taken.
    std::optional<std::string> create(const NewAccount& account, std::int64_t now);
    std::optional<Account> findByEmail(std::string_view email);
    std::optional<Account> findById(const std::string& id);
    std::vector<EmailDestination> destinations(const std::string& accountId);
    void setPasswordHash(const std::string& accountId, const std::string& hash);
    void setAuthenticatorStep(const std::string& accountId, std::int64_t step);
    // Bytes of sealed items the account keeps: every version in its change log, and the current
    // items of the collections it owns.
    std::int64_t storedBytes(const std::string& accountId);

private:
    std::optional<Account> findWhere(const std::string& sql, const std::string& value);

    Connection& m_connection;
};
