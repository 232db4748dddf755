#pragma once
// Each account's published sharing identity: the public box and signature keys and the proof,
// stored as sent. The server never checks the proof; the people who rely on it do.

#include <optional>
#include <string>

class Connection;

struct PublicIdentity {
    std::string boxKey;
    std::string signKey;
    std::string proof;
};

class SharingIdentityStore {
public:
    explicit SharingIdentityStore(Connection& connection);

    // Stores or replaces the account's identity.
    void publish(const std::string& accountId, const PublicIdentity& identity);
    std::optional<PublicIdentity> find(const std::string& accountId);

private:
    Connection& m_connection;
};
