/*
 * Reads single members of a JSON body and throws a 400 naming the member when it does not fit. The
 * typed readers share one lookup, and identifiers and Base64 build on the text reader, so size
 * limits apply before format checks.
 */
#include "http/fields.h"

#include "core/base64.h"
#include "core/identifiers.h"
#include "http/api_error.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

void rejectField(const char* key) {
    throw ApiError(400, std::string("Campo \"") + key + "\" inválido.");
}

namespace {
// The reference points into body and is valid only as long as body is.
const Json& member(const Json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end()) rejectField(key);
    return *found;
}
} // namespace

std::string textField(const Json& body, const char* key, std::size_t maxBytes, bool allowEmpty) {
    const Json& value = member(body, key);
    if (!value.is_string()) rejectField(key);
    auto text = value.get<std::string>();
    if (text.size() > maxBytes || (!allowEmpty && text.empty())) rejectField(key);
    return text;
}

std::string identifierField(const Json& body, const char* key) {
    // 36 is the length of a UUID with its hyphens.
    auto text = textField(body, key, 36);
    if (!isIdentifier(text)) rejectField(key);
    return text;
}

std::int64_t integerField(const Json& body, const char* key) {
    const Json& value = member(body, key);
    if (!value.is_number_integer()) rejectField(key);
    // Larger unsigned values would turn negative in the conversion: 9223372036854775808 is refused
    // here.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        rejectField(key);
    return value.get<std::int64_t>();
}

bool booleanField(const Json& body, const char* key) {
    const Json& value = member(body, key);
    if (!value.is_boolean()) rejectField(key);
    return value.get<bool>();
}

std::string base64Field(const Json& body, const char* key, std::size_t minBytes, std::size_t maxBytes) {
    // Limits the text before decoding, rounding up to whole groups of four: 32 bytes allow (32 +
    // 2) / 3 * 4 = 44 characters.
    auto text = textField(body, key, (maxBytes + 2) / 3 * 4);
    const auto bytes = decodeBase64(text);
    if (!bytes || bytes->size() < minBytes || bytes->size() > maxBytes) rejectField(key);
    return text;
}

void allowOnly(const Json& body, std::initializer_list<const char*> allowed) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& key = it.key();
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&key](const char* name) { return key == std::string_view(name); });
        if (!known) throw ApiError(400, "A requisição contém campos não aceitos.");
    }
}
