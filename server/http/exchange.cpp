/*
 * Turns request bodies and path captures into checked values, with failures thrown as ApiError,
 * and writes JSON answers through one function that sets their headers.
 */
#include "http/exchange.h"

#include "core/identifiers.h"
#include "http/api_error.h"

Json requestObject(const httplib::Request& request) {
    auto body = parseUntrustedJson(request.body);
    if (!body || !body->is_object()) throw ApiError(400, refusals::kInvalidBody);
    return std::move(*body);
}

void sendJson(httplib::Response& response, int status, const Json& body) {
    sendJsonText(response, status, dumpJson(body));
}

void sendJsonText(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    // Answers can carry secrets and sealed keys, so caches are told not to keep them.
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, "application/json");
}

Json errorBody(const std::string& message) {
    return {{"error", {{"message", message}}}};
}

std::string pathIdentifier(const httplib::Request& request, std::size_t capture) {
    // Capture 0 is the whole path, so a route with one group has two matches; a missing group ends
    // in 404.
    if (request.matches.size() <= capture) throw ApiError(404, refusals::kNotFound);
    auto id = request.matches[capture].str();
    if (!isIdentifier(id)) throw ApiError(404, refusals::kNotFound);
    return id;
}
