/*
 * Rebuilds decoded JSON of any shape into the record the rest of the app can read without checking
 * types. normalizeEntry copies the record, then overwrites each known key with a value passed
 * through a helper that replaces a wrong or missing type by a default. The title functions give
 * the labels shown for kinds and match modes.
 */
#include "vault/entry.h"

#include <algorithm>

namespace {

// Holds the app's own kinds as well as kEntryKinds, so that normalizing a "folder" record does not
// turn it into a "login".
constexpr std::array<std::string_view, 8> kAllKinds = {"login",  "note",  "card",              "identity",
                                                          "folder", "trust", "shared_collection", "erased"};

constexpr std::array<const char*, 16> kTextKeys = {
    "title",       "folder_id",   "username", "password",  "url",      "notes", "totp",  "cardholder",
    "card_number", "card_expiry", "card_cvv", "full_name", "document", "email", "phone", "address"};

template <std::size_t N> bool isOneOf(const Json& value, const std::array<std::string_view, N>& allowed) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

std::string textOr(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const Json& memberOrNull(const Json& object, const char* key) {
    // Static, so the reference returned for a missing key stays valid after the call.
    static const Json null;
    const auto found = object.find(key);
    return found != object.end() ? *found : null;
}

Json normalizedSites(const Json& uris, const std::string& url) {
    Json source = Json::array();
    // An array wins even when it is empty; the single url is used only when there is no array, as
    // a "domain" site.
    if (uris.is_array()) {
        source = uris;
    } else if (!url.empty()) {
        source.push_back(Json{{"uri", url}, {"match", "domain"}});
    }
    Json sites = Json::array();
    for (const Json& element : source) {
        if (!element.is_object()) continue;
        const Json& match = memberOrNull(element, "match");
        // Built from two keys only: {"uri": 5, "match": "foo", "x": 1} becomes {"uri": "",
        // "match": "domain"}.
        sites.push_back(
            Json{{"uri", textOr(element, "uri")}, {"match", isOneOf(match, kSiteMatchModes) ? match : Json("domain")}});
    }
    return sites;
}

Json normalizedFields(const Json& fields) {
    Json result = Json::array();
    if (!fields.is_array()) return result;
    for (const Json& element : fields) {
        if (!element.is_object()) continue;
        result.push_back(Json{{"name", textOr(element, "name")},
                              {"value", textOr(element, "value")},
                              {"hidden", jsonFlag(memberOrNull(element, "hidden"))}});
    }
    return result;
}

} // namespace

bool isEntryKind(const Json& kind) {
    return isOneOf(kind, kEntryKinds);
}

QString entryKindTitle(std::string_view kind) {
    if (kind == "login") return QStringLiteral("Login");
    if (kind == "note") return QStringLiteral("Nota segura");
    if (kind == "card") return QStringLiteral("Cartão");
    if (kind == "identity") return QStringLiteral("Identidade");
    return {};
}

QString siteMatchTitle(std::string_view match) {
    if (match == "exact") return QStringLiteral("Endereço exato");
    if (match == "never") return QStringLiteral("Nunca preencher");
    // Any other mode gets the label of "domain", the same fallback normalizedSites uses.
    return QStringLiteral("Domínio");
}

Json normalizeEntry(const Json& record) {
    // Keys already present keep their place; the missing ones are appended in the order below,
    // which gives a record made from nothing its canonical layout.
    Json entry = record.is_object() ? record : Json::object();
    entry["schema"] = 2;
    const Json& kind = memberOrNull(record, "kind");
    entry["kind"] = isOneOf(kind, kAllKinds) ? kind : Json("login");
    entry["favorite"] = jsonFlag(memberOrNull(record, "favorite"));
    for (const char* key : kTextKeys)
        entry[key] = textOr(entry, key);
    // Must follow the loop above, which made "url" a string; get would throw on another type.
    entry["uris"] = normalizedSites(memberOrNull(record, "uris"), entry["url"].get<std::string>());
    entry["fields"] = normalizedFields(memberOrNull(record, "fields"));
    return entry;
}
