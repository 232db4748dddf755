#pragma once
// JSON that keeps member order, and a reader that never lets hostile input crash the app.

#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

using Json = nlohmann::ordered_json;

// Deeper documents than this are refused: nothing the app reads nests anywhere near it.
inline constexpr int kMaxJsonDepth = 64;

// Parses text as JSON. Syntax errors and documents nested deeper than maxDepth become a
// MessageFailure; nlohmann exceptions never escape.
Json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// Parses text and requires a JSON object.
Json parseJsonObject(std::string_view text, int maxDepth = kMaxJsonDepth);

// An empty object with room for `members` members. An ordered object copies every member it
// holds each time it grows, so one that will carry a large value is given its final size first.
Json jsonObjectWithRoom(std::size_t members);

// The member key of object, or null when object is not an object or has no such member; never throws.
const Json& jsonMember(const Json& object, std::string_view key);

// The text member key of object, or "" when it is missing or not text; never throws.
QString jsonText(const Json& object, std::string_view key);

// True only for an integer equal to expected (not for 1.0, "1" or true).
inline bool jsonIsInteger(const Json& value, long long expected) {
    return value.is_number_integer() && value.get<long long>() == expected;
}

// True only for an identifier text in lower-case 8-4-4-4-12 hexadecimal form, the form item,
// account and key identifiers take.
bool jsonIsIdentifier(const Json& value);

// True only for the boolean true.
inline bool jsonFlag(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}

// The text member key of a server answer; a MessageFailure "Resposta inválida do servidor." when it
// is missing or not text.
QString answerText(const Json& answer, std::string_view key);

// Compact UTF-8 text of a value; invalid UTF-8 in strings is replaced rather than thrown.
inline std::string dumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
