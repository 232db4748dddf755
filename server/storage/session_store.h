#pragma once
// Sessions: a bearer token per signed-in device, kept only as its hash. A sign-in opens a short
// session; trusting the device exchanges it for a long one, which renewing keeps alive.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

enum class SessionKind {
    // An hour of access to the vault after a sign-in.
    SignIn,
    // The device's own session after trusting it: 30 days, renewable, and the only kind that
    // replaces the keyring or approves other devices.
    TrustedDevice,
    // A sign-in to the partner panel, approved without the vault key: it reaches nothing of the vault.
    Partner,
};

struct Session {
    Bytes tokenHash;
    std::string accountId;
    std::string deviceName;
    SessionKind kind = SessionKind::SignIn;
    // What the device list shows and signs out by; the token's hash never leaves the server.
    std::string id;
    std::int64_t lastSeenAt = 0;
};

class SessionStore {
public:
    static constexpr std::int64_t kSignInLifetime = 60 * 60;
    static constexpr std::int64_t kTrustedLifetime = 30 * 24 * 60 * 60;

    explicit SessionStore(Connection& connection);

    // Opens a session and returns its token, which only the caller ever sees.
    std::string open(const std::string& accountId, const std::string& deviceName, SessionKind kind, std::int64_t now);
    // The live session of a token, if any.
    std::optional<Session> find(const std::string& token, std::int64_t now);
    void renew(const Session& session, std::int64_t now);
    // Notes that the session's device was seen now; at most once a minute, so that reads stay reads.
    void markSeen(const Session& session, std::int64_t now);
    // The live trusted-device sessions of the account, the most recently seen first.
    std::vector<Session> trustedDevices(const std::string& accountId, std::int64_t now);
    // Ends the account's session with that id; false when the account has none such.
    bool closeById(const std::string& accountId, const std::string& id);
    void close(const Session& session);
    // Ends every session of the account, on every device.
    void closeAll(const std::string& accountId);

private:
    Connection& m_connection;
};
