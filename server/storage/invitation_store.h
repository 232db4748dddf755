#pragma once
// Invitations to shared collections, addressed by e-mail. "pending" until the invited person
// accepts; then "accepted", with that person's account and the identity it had published.
// Withdrawing, declining or granting an invitation deletes it, and one sent 30 days ago or more
// has expired: it is found nowhere, and the next invitation sent deletes it.

#include "storage/sharing_identity_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

struct Invitation {
    std::string id;
    std::string collectionId;
    std::string email; // normalised
    std::string permission;
    std::string state;
    std::optional<std::string> acceptedBy;
    std::optional<PublicIdentity> identity;
};

class InvitationStore {
public:
    static constexpr const char* kPending = "pending";
    static constexpr const char* kAccepted = "accepted";

    static constexpr std::int64_t kLifetimeSeconds = 30LL * 24 * 60 * 60;

    // now: the time at which invitations are judged expired, and new ones are sent.
    InvitationStore(Connection& connection, std::int64_t now);

    void create(const Invitation& invitation);
    std::optional<Invitation> find(const std::string& id);
    // In the order they were sent.
    std::vector<Invitation> forCollection(const std::string& collectionId);
    std::vector<Invitation> forEmail(const std::string& email);
    void accept(const std::string& id, const std::string& accountId, const PublicIdentity& identity);
    void remove(const std::string& id);

private:
    std::vector<Invitation> listWhere(const std::string& sql, const std::string& value);

    Connection& m_connection;
    std::int64_t m_now;
};
