/*
 * Turns vault items into the text and JSON that commands print. A list goes through listRows
 * first, and its rows are then dumped as they are or laid out by listTable. A single item goes
 * through shownEntry for JSON, entryText for labelled lines, or fieldValue for one value, each
 * working on a normalized copy of its "data". One table of secret keys decides what both
 * whole-entry forms hide, while custom fields carry their own "hidden" flag.
 */
#include "cli/entry_output.h"

#include "session/workspace.h"
#include "vault/entry.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace {

// A key added here is both dropped by shownEntry and masked by entryText; one left out is printed
// in clear. The array size has to grow with the list.
constexpr std::array<std::string_view, 6> kSecretKeys{"password", "totp", "card_number", "card_cvv", "document",
                                                      "notes"};
// The same eight dots for every value, so the mask does not give away a secret's length.
const QString kMask = QStringLiteral("••••••••");

struct Row {
    const char* label;
    const char* key;
};

// The labelled lines of every kind, in the order the window's details show them.
constexpr Row kRows[] = {{"Usuário", "username"},
                         {"Senha", "password"},
                         {"Chave TOTP", "totp"},
                         {"Nome no cartão", "cardholder"},
                         {"Número", "card_number"},
                         {"Validade", "card_expiry"},
                         {"Código de segurança", "card_cvv"},
                         {"Nome", "full_name"},
                         {"Documento", "document"},
                         {"E-mail", "email"},
                         {"Telefone", "phone"},
                         {"Endereço", "address"},
                         {"Anotações", "notes"}};

// Pads a short text with spaces and cuts a long one, the ellipsis taking the last place: "abcdef"
// at width 4 becomes "abc…".
QString fitted(const QString& text, int width) {
    if (text.size() <= width) return text.leftJustified(width);
    return text.left(std::max(0, width - 1)) + QStringLiteral("…");
}

} // namespace

// Rows keep the order of items and hold copies of their texts, so they no longer depend on the
// pointers once this returns.
Json listRows(Workspace& workspace, const std::vector<const Json*>& items) {
    Json rows = Json::array();
    for (const Json* item : items) {
        const Json& record = jsonMember(*item, "data");
        Json uris = Json::array();
        for (const Json& site : jsonMember(record, "uris")) uris.push_back(jsonText(site, "uri").toStdString());
        Json row = Json::object();
        row["id"] = jsonText(*item, "id").toStdString();
        row["title"] = jsonText(record, "title").toStdString();
        row["kind"] = jsonText(record, "kind").toStdString();
        row["username"] = jsonText(record, "username").toStdString();
        row["folder"] = workspace.source(*item).toStdString();
        row["favorite"] = jsonFlag(jsonMember(record, "favorite"));
        row["uris"] = std::move(uris);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString listTable(const Json& rows, int width) {
    // The id is always whole: scripts and the next command name entries by it.
    constexpr int kIdWidth = 36;
    // Wide enough for "identity", the longest kind --kind takes.
    constexpr int kKindWidth = 8;
    // The 6 is three gaps of two spaces. At 80 columns, 30 are left and split 15 and 15; below 66
    // the floor of 16 keeps 8 for each, and the line stays 66 wide.
    const int rest = std::max(16, width - kIdWidth - kKindWidth - 6);
    const int titleWidth = rest / 2;
    const int userWidth = rest - titleWidth;
    const auto line = [&](const QString& title, const QString& user, const QString& kind, const QString& id) {
        return (fitted(title, titleWidth) + QStringLiteral("  ") + fitted(user, userWidth) + QStringLiteral("  ") +
                fitted(kind, kKindWidth) + QStringLiteral("  ") + id)
            .trimmed();
    };
    // The heading goes through the same layout as the rows, and is still printed when there are
    // none.
    QStringList lines{line(QStringLiteral("TÍTULO"), QStringLiteral("USUÁRIO"), QStringLiteral("TIPO"),
                           QStringLiteral("ID"))};
    for (const Json& row : rows)
        lines << line(jsonText(row, "title"), jsonText(row, "username"), jsonText(row, "kind"), jsonText(row, "id"));
    return lines.join(QLatin1Char('\n'));
}

bool isSecretKey(std::string_view key) {
    return std::find(kSecretKeys.begin(), kSecretKeys.end(), key) != kSecretKeys.end();
}

// Without reveal the secret keys are absent rather than masked, so a script cannot take the dots
// for a value.
Json shownEntry(const Json& item, bool reveal) {
    Json record = normalizeEntry(jsonMember(item, "data"));
    if (!reveal) {
        for (std::string_view key : kSecretKeys) record.erase(std::string(key));
        Json fields = Json::array();
        // The visible fields are gathered in a second array because the loop is walking
        // record["fields"] itself.
        for (const Json& field : record["fields"])
            if (!jsonFlag(jsonMember(field, "hidden"))) fields.push_back(field);
        record["fields"] = std::move(fields);
    }
    Json shown = Json::object();
    shown["id"] = jsonMember(item, "id");
    shown["revision"] = jsonMember(item, "revision");
    shown["deleted"] = jsonFlag(jsonMember(item, "deleted"));
    shown["data"] = std::move(record);
    return shown;
}

QString entryText(const Json& item, const QString& place, bool reveal) {
    const Json record = normalizeEntry(jsonMember(item, "data"));
    QStringList lines{jsonText(record, "title"),
                      QStringLiteral("Tipo: %1").arg(entryKindTitle(jsonMember(record, "kind").get<std::string>())),
                      QStringLiteral("Local: %1").arg(place)};
    // An empty value gets no line, even a secret one, so a masked line means that something is
    // stored.
    const auto add = [&](const QString& label, const QString& value, bool secret) {
        if (value.isEmpty()) return;
        // Both texts are filled in by one arg call, so a "%1" inside a label or value is printed
        // as typed.
        lines << QStringLiteral("%1: %2").arg(label, secret && !reveal ? kMask : value);
    };
    for (const Row& row : kRows) add(QString::fromUtf8(row.label), jsonText(record, row.key), isSecretKey(row.key));
    for (const Json& site : jsonMember(record, "uris")) add(QStringLiteral("Site"), jsonText(site, "uri"), false);
    // A hidden field keeps its name here with the value masked, whereas shownEntry drops it whole.
    for (const Json& field : jsonMember(record, "fields"))
        add(jsonText(field, "name"), jsonText(field, "value"), jsonFlag(jsonMember(field, "hidden")));
    lines << QStringLiteral("Id: %1").arg(jsonText(item, "id"));
    return lines.join(QLatin1Char('\n'));
}

// Nothing is masked here: naming the field is the request to see it.
std::optional<QString> fieldValue(const Json& item, const QString& field) {
    const Json record = normalizeEntry(jsonMember(item, "data"));
    const std::string key = field.toStdString();
    // A record key wins over a custom field of the same name, and returns its text even when
    // empty. Keys that do not hold a string, such as the favorite flag, fall through to the custom
    // names.
    if (key != "fields" && key != "uris" && jsonMember(record, key).is_string()) return jsonText(record, key);
    // Names must match exactly, case included; the first of several equal names is used.
    for (const Json& custom : jsonMember(record, "fields"))
        if (jsonText(custom, "name") == field) return jsonText(custom, "value");
    return std::nullopt;
}
