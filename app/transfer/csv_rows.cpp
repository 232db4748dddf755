/*
 * Turns parsed CSV records into import rows, one row for each record and in the same order. A
 * record that is blank or longer than the header becomes a refusal at once. Otherwise its fields
 * are walked beside the column mapping, which says where each value goes, and checkedImportRow
 * normalises the resulting JSON record and decides whether it can come in. Sites and custom fields
 * gather in arrays of their own and join the record after the last column; the folder name travels
 * beside the record, not in it.
 */
#include "transfer/csv_rows.h"

namespace {

bool isBlank(const QStringList& fields) {
    for (const QString& field : fields)
        if (!field.trimmed().isEmpty()) return false;
    return true;
}

// The value is trimmed and lower-cased first, so " Sim " and "TRUE" count as true; an empty or
// unlisted value is false.
bool isTrue(const QString& value) {
    static const QStringList yes = {QStringLiteral("1"),   QStringLiteral("true"), QStringLiteral("yes"),
                                    QStringLiteral("sim"), QStringLiteral("x"),    QStringLiteral("y")};
    return yes.contains(value.trimmed().toLower());
}

// The entry kind a "type" column names, in the words exports commonly use; a login otherwise.
const char* kindOf(const QString& value) {
    // Spaces, underscores and hyphens go before the comparison, so "Secure Note" and "secure_note"
    // both become "securenote".
    const QString name = value.trimmed().toLower().remove(u' ').remove(u'_').remove(u'-');
    if (name == u"note" || name == u"securenote" || name == u"nota" || name == u"notasegura") return "note";
    if (name == u"card" || name == u"creditcard" || name == u"cartão" || name == u"cartao") return "card";
    if (name == u"identity" || name == u"identidade") return "identity";
    return "login";
}

} // namespace

std::vector<ImportRow> importRowsFromCsv(const CsvTable& table, const QList<ColumnMapping>& mapping) {
    std::vector<ImportRow> rows;
    rows.reserve(table.rows.size());
    for (const CsvRecord& csv : table.rows) {
        if (isBlank(csv.fields)) {
            rows.push_back({csv.line, Json::object(), {}, QStringLiteral("Linha vazia.")});
            continue;
        }
        if (csv.fields.size() > table.header.size()) {
            rows.push_back({csv.line, Json::object(), {},
                            QStringLiteral("A linha tem %1 campos e o cabeçalho, %2.")
                                .arg(csv.fields.size())
                                .arg(table.header.size())});
            continue;
        }
        Json record = Json::object();
        Json fields = Json::array();
        Json sites = Json::array();
        QString folder;
        // The shorter list ends the walk: with five mapped columns and three fields, the last two
        // targets are left unset for checkedImportRow to normalise.
        for (qsizetype column = 0; column < csv.fields.size() && column < mapping.size(); ++column) {
            const QString& value = csv.fields[column];
            const QString& target = mapping[column].target;
            if (target == u"ignore") continue;
            if (target == u"folder") {
                folder = value;
            } else if (target == u"favorite") {
                record["favorite"] = isTrue(value);
            } else if (target == u"kind") {
                record["kind"] = kindOf(value);
            } else if (target == u"url") {
                // Several addresses in one column, one a line, are several sites.
                for (const QString& address : value.split(u'\n', Qt::SkipEmptyParts))
                    if (!address.trimmed().isEmpty())
                        sites.push_back(Json{{"uri", address.trimmed().toStdString()}, {"match", "domain"}});
            } else if (target == u"custom" || target == u"custom_hidden") {
                // A custom column spans the whole table, so an empty cell means this entry lacks
                // the field; without the skip it would gain an empty one.
                if (value.isEmpty()) continue;
                fields.push_back(Json{{"name", customFieldName(mapping[column].header).toStdString()},
                                      {"value", value.toStdString()},
                                      {"hidden", target == u"custom_hidden"}});
            } else {
                // The target itself is the record key here. When two columns share a target, the
                // later one wins.
                record[target.toStdString()] = value.toStdString();
            }
        }
        record["uris"] = std::move(sites);
        record["fields"] = std::move(fields);
        rows.push_back(checkedImportRow(csv.line, record, folder));
    }
    return rows;
}
