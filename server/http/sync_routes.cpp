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

// The answer's text. Every envelope is stored as the compact text this server printed of it when
// the write was checked, so the page is written around those texts instead of parsing and printing
// each envelope again; the bytes are the same either way.
std::string changesText(const ChangePage& page, std::int64_t cursor) {
    std::size_t size = 64;
    for (const auto& entry : page.entries)
        size += entry.version.envelopeJson.size() + 160;
    std::string text;
    text.reserve(size);
    text += R"({"changes":[)";
    for (const auto& entry : page.entries) {
        const auto& version = entry.version;
        if (&entry != &page.entries.front()) text += ',';
        text += R"({"item_id":)";
        text += dumpJson(version.itemId);
        text += R"(,"revision":)";
        text += std::to_string(version.revision);
        text += R"(,"key_id":)";
        text += dumpJson(version.keyId);
        text += R"(,"envelope":)";
        text += version.envelopeJson;
        text += version.deleted ? R"(,"deleted":true})" : R"(,"deleted":false})";
    }
    text += R"(],"cursor":)";
    text += std::to_string(page.entries.empty() ? cursor : page.entries.back().position);
    text += page.hasMore ? R"(,"has_more":true})" : R"(,"has_more":false})";
    return text;
}

// Changes after the cursor, oldest first: {"changes": [...], "cursor": last position, "has_more"}.
void readChanges(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto cursor = cursorParameter(request);
    const auto page = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        return ItemStore(connection)
            .changesAfter(session.accountId, cursor, context.settings.pageSize, context.settings.pageBytes);
    });
    sendJsonText(response, 200, changesText(page, cursor));
}

} // namespace

void addSyncRoutes(httplib::Server& server, ServerContext& context) {
    server.Get(kApiPrefix + "/sync/changes", bindRoute(context, readChanges));
}
