#pragma once
// JSON that keeps member order, so what a client sealed or signed comes back exactly as sent.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

using Json = nlohmann::ordered_json;

// Parses outside input. Syntax errors, invalid UTF-8, a member named twice in one object and
// nesting deeper than anything a client sends (which could exhaust the stack) give nullopt instead
// of an exception.
std::optional<Json> parseUntrustedJson(std::string_view text);

// Compact text of a value.
inline std::string dumpJson(const Json& value) {
    return value.dump();
}
