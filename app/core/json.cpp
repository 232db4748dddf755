#include "core/json.h"

#include "core/failures.h"

namespace {
struct TooDeep {};
} // namespace

Json parseJson(std::string_view text, int maxDepth) {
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
