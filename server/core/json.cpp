#include "core/json.h"

namespace {
constexpr int kMaxDepth = 16;
}

std::optional<Json> parseUntrustedJson(std::string_view text) {
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), limitDepth);
        if (tooDeep) return std::nullopt;
        return value;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}
