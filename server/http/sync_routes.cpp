#include "http/routes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/session_guard.h"
#include "storage/item_store.h"

#include <charconv>

namespace {

std::int64_t cursorParameter(const httplib::Request& request) {
    if (!request.has_param("cursor")) return 0;
    const auto text = request.get_param_value("cursor");
    std::int64_t cursor = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cursor);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || cursor < 0)
        throw ApiError(400, "Campo \"cursor\" inválido.");
    return cursor;
}

// Changes after the cursor, oldest first: {"changes": [...], "cursor": last position, "has_more"}.
void readChanges(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto cursor = cursorParameter(request);
    const auto page = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        return ItemStore(connection)
            .changesAfter(session.accountId, cursor, context.settings.pageSize, context.settings.pageBytes);
    });
    Json changes = Json::array();
    for (const auto& entry : page.entries) {
        const auto& version = entry.version;
        changes.push_back({{"item_id", version.itemId},
                           {"revision", version.revision},
                           {"key_id", version.keyId},
                           {"envelope", Json::parse(version.envelopeJson)},
                           {"deleted", version.deleted}});
    }
    sendJson(response, 200,
             {{"changes", std::move(changes)},
              {"cursor", page.entries.empty() ? cursor : page.entries.back().position},
              {"has_more", page.hasMore}});
}

} // namespace

void addSyncRoutes(httplib::Server& server, ServerContext& context) {
    server.Get(kApiPrefix + "/sync/changes", bindRoute(context, readChanges));
}
