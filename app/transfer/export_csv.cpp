/*
 * Flattens a plain export document into one table and hands it to writeCsv. A first pass over the
 * entries settles the header, the fixed columns followed by one column for each distinct custom
 * field name; a second pass builds a record of the same width for each entry. The order of
 * kColumns fixes both the header and the cells, so the two cannot drift apart. The document must
 * already hold "folders" and "entries", as exportDocument makes it.
 */
#include "transfer/export_csv.h"

#include "transfer/column_mapping.h"
#include "transfer/csv_writer.h"

#include <QHash>
#include <array>
#include <utility>

namespace {

// Header name and record key of the fixed columns. The identity's e-mail has a name of its own:
// "email" alone reads as a login's user name.
constexpr std::array<std::pair<const char*, const char*>, 18> kColumns = {{
    {"kind", "kind"},
    {"title", "title"},
    {"folder", ""},
    {"favorite", "favorite"},
    {"username", "username"},
    {"password", "password"},
    {"url", ""},
    {"notes", "notes"},
    {"totp", "totp"},
    {"cardholder", "cardholder"},
    {"card_number", "card_number"},
    {"card_expiry", "card_expiry"},
    {"card_cvv", "card_cvv"},
    {"full_name", "full_name"},
    {"document", "document"},
    {"identity_email", "email"},
    {"phone", "phone"},
    {"address", "address"},
}};

// The prefix is part of the column's identity: a hidden and a visible field both named "PIN" get
// two separate columns.
QString customColumn(const Json& field) {
    return QString::fromLatin1(jsonFlag(field["hidden"]) ? kHiddenFieldPrefix : kCustomFieldPrefix) +
           jsonText(field, "name");
}

} // namespace

SecretBytes exportCsv(const Json& document) {
    QHash<QString, QString> folderNames;
    for (const Json& folder : document["folders"])
        folderNames.insert(jsonText(folder, "id"), jsonText(folder, "title"));

    // One column for each custom field name, in the order first met.
    QStringList header;
    for (const auto& column : kColumns)
        header.append(QString::fromLatin1(column.first));
    // Custom columns start at this index; it must be taken before the next loop lengthens the
    // header.
    const qsizetype fixedColumns = header.size();
    for (const Json& entry : document["entries"])
        for (const Json& field : entry["fields"])
            if (!header.contains(customColumn(field))) header.append(customColumn(field));

    QList<QStringList> records{header};
    for (const Json& entry : document["entries"]) {
        QStringList record;
        for (const auto& [name, key] : kColumns) {
            const std::string_view column(name);
            // "folder" and "url" have an empty key in kColumns because their cells are worked out
            // here: the name looked up by folder id, and the sites joined one a line. An id with
            // no folder gives an empty cell.
            if (column == "folder") record.append(folderNames.value(jsonText(entry, "folder_id")));
            else if (column == "favorite") record.append(jsonFlag(entry["favorite"]) ? QStringLiteral("true") : QString());
            else if (column == "url") {
                QStringList sites;
                for (const Json& site : entry["uris"])
                    sites.append(jsonText(site, "uri"));
                record.append(sites.join(u'\n'));
            } else record.append(jsonText(entry, key));
        }
        // The record is padded to the header's full width first, so the assignment by index below
        // stays in range and fields this entry lacks remain empty.
        for (qsizetype column = fixedColumns; column < header.size(); ++column)
            record.append(QString());
        for (const Json& field : entry["fields"])
            record[header.indexOf(customColumn(field))] = jsonText(field, "value");
        records.append(std::move(record));
    }
    SecretBytes bytes = writeCsv(records);
    // The cells can hold passwords, so they are wiped, but only after writeCsv has read them.
    for (QStringList& record : records)
        for (QString& field : record)
            wipeText(field);
    return bytes;
}
