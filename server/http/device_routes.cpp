// The devices signed in to an account as trusted devices, so that a person can see them and sign
// out one they lost. Signing out ends that device's session: its next request finds it signed out.

#include "http/routes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/session_guard.h"
#include "storage/session_store.h"

namespace {

void listDevices(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        Json devices = Json::array();
        for (const Session& device : SessionStore(connection).trustedDevices(session.accountId, now))
            devices.push_back({{"id", device.id},
                               {"device_name", device.deviceName},
                               {"last_seen_at", device.lastSeenAt},
                               {"current", device.tokenHash == session.tokenHash}});
        return Json{{"devices", devices}};
    }));
}

// Only a trusted device signs out another, and only one of its own account: a session of another
// account's id is not found. The device's own session ends by logging out instead.
void signOutDevice(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto id = pathIdentifier(request);
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now, SessionReach::TrustedDevice);
        if (id == session.id) throw ApiError(409, "Para desconectar este aparelho, use Sair.");
        if (!SessionStore(connection).closeById(session.accountId, id))
            throw ApiError(404, "Este aparelho já não está conectado.");
    });
    sendJson(response, 200, Json::object());
}

} // namespace

void addDeviceRoutes(httplib::Server& server, ServerContext& context) {
    const auto route = [&context](RouteHandler handler) { return bindRoute(context, handler); };
    server.Get(kApiPrefix + "/devices", route(listDevices));
    server.Delete(kApiPrefix + "/devices/([^/]+)", route(signOutDevice));
}
