#pragma once
// The API's routes by area, all under "/api/v1".

#include "http/server_context.h"

#include <httplib.h>
#include <string>

inline const std::string kApiPrefix = "/api/v1";

using RouteHandler = void (*)(ServerContext&, const httplib::Request&, httplib::Response&);

// A handler for cpp-httplib that runs the route with the server's context.
inline httplib::Server::Handler bindRoute(ServerContext& context, RouteHandler handler) {
    return [&context, handler](const httplib::Request& request, httplib::Response& response) {
        handler(context, request, response);
    };
}

// Sign-in by password and authenticator or e-mailed code, trust, renew, logout.
void addAuthRoutes(httplib::Server& server, ServerContext& context);
// Account recovery by e-mailed link.
void addRecoveryRoutes(httplib::Server& server, ServerContext& context);
// Sign-in approvals and pairings: the vault key passed sealed from a trusted device.
void addDeviceRequestRoutes(httplib::Server& server, ServerContext& context);
// The account's trusted devices: listed, and signed out from another one.
void addDeviceRoutes(httplib::Server& server, ServerContext& context);
// Keyring and personal item writes.
void addVaultRoutes(httplib::Server& server, ServerContext& context);
// The personal change log.
void addSyncRoutes(httplib::Server& server, ServerContext& context);
// Identities, shared collections and their items.
void addSharingRoutes(httplib::Server& server, ServerContext& context);
// Invitations, grants and re-keying: who belongs to a shared collection.
void addSharingMemberRoutes(httplib::Server& server, ServerContext& context);
