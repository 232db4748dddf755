#pragma once
// Every request outside sign-in proves its session with "Authorization: Bearer <token>"; a
// missing, unknown or expired token is ApiError 401, and a session of a kind that does not reach
// what the request asks for is ApiError 403. A request that passes marks its device as seen.

#include "storage/session_store.h"

#include <httplib.h>

class Connection;

enum class SessionReach {
    // Only the session itself: renewing and ending it. Every kind reaches this.
    OwnSession,
    // The account's vault, items and device requests: every kind but the partner panel's.
    Vault,
    // Replacing the keyring and approving devices: a trusted device's session only.
    TrustedDevice,
};

Session requireSession(const httplib::Request& request, Connection& connection, std::int64_t now,
                       SessionReach reach = SessionReach::Vault);
