#include "core/json.h"

#include "core/failures.h"

#include <algorithm>
#include <simdjson.h>

namespace {
struct TooDeep {};

// nlohmann's own parser: it decides every document the fast reader below does not take, and words
// the refusal.
Json parseThoroughly(std::string_view text, int maxDepth) {
    // The callback sees every value with its depth before it is stored, so a hostile document
    // is stopped at the limit instead of building (and later destroying) a huge tree.
    const Json::parser_callback_t limit = [maxDepth](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limit);
    } catch (const TooDeep&) {
        throw MessageFailure(QStringLiteral("JSON com aninhamento excessivo."));
    } catch (const Json::parse_error& e) {
        throw MessageFailure(QStringLiteral("JSON inválido na posição %1.").arg(e.byte));
    } catch (const Json::exception&) {
        throw MessageFailure(QStringLiteral("JSON inválido."));
    }
}

// A value read by simdjson, as the Json nlohmann's parser would have built from the same text.
// Containers are built at their final size: growing an object one member at a time copies every
// member it already holds, as its keys are const.
Json valueOf(simdjson::dom::element element, int depth, int maxDepth) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        if (depth >= maxDepth) throw TooDeep{};
        const simdjson::dom::object object = element.get_object().value_unsafe();
        Json value = jsonObjectWithRoom(object.size());
        auto& members = value.get_ref<Json::object_t&>();
        for (const simdjson::dom::key_value_pair field : object) {
            Json member = valueOf(field.value, depth + 1, maxDepth);
            // A member named twice keeps its first place and its last value.
            const auto same = std::find_if(members.begin(), members.end(),
                                           [&](const auto& kept) { return kept.first == field.key; });
            if (same != members.end())
                same->second = std::move(member);
            else
                members.emplace_back(std::string(field.key), std::move(member));
        }
        return value;
    }
    case Type::ARRAY: {
        if (depth >= maxDepth) throw TooDeep{};
        const simdjson::dom::array array = element.get_array().value_unsafe();
        Json value(Json::value_t::array);
        auto& elements = value.get_ref<Json::array_t&>();
        elements.reserve(array.size());
        for (const simdjson::dom::element child : array)
            elements.push_back(valueOf(child, depth + 1, maxDepth));
        return value;
    }
    case Type::STRING:
        return std::string(element.get_string().value_unsafe());
    case Type::INT64: {
        // nlohmann keeps a number without a sign as unsigned.
        const std::int64_t number = element.get_int64().value_unsafe();
        return number >= 0 ? Json(static_cast<std::uint64_t>(number)) : Json(number);
    }
    case Type::UINT64:
        return element.get_uint64().value_unsafe();
    case Type::DOUBLE:
        return element.get_double().value_unsafe();
    case Type::BOOL:
        return element.get_bool().value_unsafe();
    case Type::NULL_VALUE:
        break;
    }
    return nullptr;
}

} // namespace

Json parseJson(std::string_view text, int maxDepth) {
    // simdjson reads a page of the change log several times faster than nlohmann. Whatever it
    // refuses (malformed text, and also numbers past 64 bits, which nlohmann keeps as doubles) is
    // parsed again by nlohmann, so both accept the same documents and a refusal reads the same.
    // The parser lives for one call: its buffers may hold secrets, and go with it.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.allocate(text.size(), static_cast<std::size_t>(maxDepth) + 1) == simdjson::SUCCESS &&
        parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
        try {
            return valueOf(root, 0, maxDepth);
        } catch (const TooDeep&) {
            throw MessageFailure(QStringLiteral("JSON com aninhamento excessivo."));
        }
    }
    return parseThoroughly(text, maxDepth);
}

Json jsonObjectWithRoom(std::size_t members) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(members);
    return object;
}

const Json& jsonMember(const Json& object, std::string_view key) {
    static const Json missing;
    if (!object.is_object()) return missing;
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

Json parseJsonObject(std::string_view text, int maxDepth) {
    Json value = parseJson(text, maxDepth);
    if (!value.is_object()) throw MessageFailure(QStringLiteral("A resposta não é um objeto JSON."));
    return value;
}

bool jsonIsIdentifier(const Json& value) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

QString answerText(const Json& answer, std::string_view key) {
    const Json& value = jsonMember(answer, key);
    if (!value.is_string()) throw MessageFailure(invalidServerAnswerText());
    return QString::fromStdString(value.get<std::string>());
}

QString jsonText(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}
