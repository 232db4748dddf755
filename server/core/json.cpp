#include "core/json.h"

#include <set>
#include <string>
#include <vector>

namespace {
constexpr int kMaxDepth = 16;
}

std::optional<Json> parseUntrustedJson(std::string_view text) {
    bool refused = false;
    // The members named so far in each object being read, innermost last: a name given twice
    // would leave it to the reader which value counts, so such a body is refused.
    std::vector<std::set<std::string>> openObjects;
    const Json::parser_callback_t check = [&refused, &openObjects](int depth, Json::parse_event_t event, Json& parsed) {
        if (refused) return false;
        if (depth > kMaxDepth) {
            refused = true;
            return false;
        }
        switch (event) {
        case Json::parse_event_t::object_start:
            openObjects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            openObjects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!openObjects.back().insert(parsed.get<std::string>()).second) refused = true;
            break;
        default:
            break;
        }
        return !refused;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), check);
        if (refused) return std::nullopt;
        return value;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}
