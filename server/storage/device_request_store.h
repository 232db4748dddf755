#pragma once
// Requests of devices that want the vault key from a trusted device: sign-in approvals (the
// device is signed out; approving also signs it in) and pairings (the device is signed in).
// Each keeps the requesting device's public key until a trusted device of the same account
// posts the sealed vault key; the server never sees the key itself.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

enum class DeviceRequestKind { Approval, Pairing };

struct DeviceRequest {
    std::string id;
    DeviceRequestKind kind = DeviceRequestKind::Pairing;
    // Empty for an approval asked for an e-mail that has no account: it is kept like any other
    // (so the answer does not tell whether the account exists) but nobody can approve it.
    std::optional<std::string> accountId;
    std::string deviceName;
    std::string publicKey;
    std::string audience;
    // Hash of the secret the requesting device must show to collect an approval.
    std::optional<Bytes> secretHash;
    bool approved = false;
    std::optional<std::string> keyId;
    std::optional<std::string> sealedKey;
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
};

class DeviceRequestStore {
public:
    explicit DeviceRequestStore(Connection& connection);

    // False when the id is already held by a live request, of either kind.
    [[nodiscard]] bool create(const DeviceRequest& request);
    // A live request of the kind; expired ones are gone.
    std::optional<DeviceRequest> find(const std::string& id, DeviceRequestKind kind, std::int64_t now);
    // Live requests of the account still waiting for approval, oldest first.
    std::vector<DeviceRequest> waiting(const std::string& accountId, DeviceRequestKind kind, std::int64_t now);
    void approve(const std::string& id, const std::optional<std::string>& keyId,
                 const std::optional<std::string>& sealedKey);
    void remove(const std::string& id);
    // Drops the account's sign-in approvals, approved ones not yet collected included.
    void removeApprovals(const std::string& accountId);

private:
    Connection& m_connection;
};
