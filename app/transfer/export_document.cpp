/*
 * Gathers the vault's live entries and folders into one JSON document, and turns such a document
 * back into import rows. On the way out, personal folders are collected before personal entries,
 * then each shared collection is added as a folder with its own items. On the way in, folder ids
 * serve only to find names, since an import places entries by folder name. Both directions tie an
 * entry to its folder through "folder_id", where an empty string means no folder.
 */
#include "transfer/export_document.h"

#include "core/failures.h"
#include "crypto/secret_json.h"
#include "vault/entry.h"

#include <QHash>

namespace {

// An item whose "data" is not an object is left out as well, so the code after this check can read
// the record's members.
bool isLive(const Json& item) {
    return !jsonFlag(jsonMember(item, "deleted")) && jsonMember(item, "data").is_object();
}

// An entry a person sees: not a record of the app's own, not one moved into a collection.
bool isListedEntry(const Json& record) {
    return isEntryKind(jsonMember(record, "kind")) && jsonText(record, "moved_to").isEmpty();
}

Json folderOf(const std::string& id, const std::string& title) {
    return Json{{"id", id}, {"title", title}};
}

// The folder id is set after normalizeEntry, so it replaces whatever "folder_id" the stored record
// had.
Json entryIn(const Json& data, const std::string& folderId) {
    Json record = normalizeEntry(data);
    record["folder_id"] = folderId;
    return record;
}

QString invalidExportText() {
    return QStringLiteral("Este arquivo não é uma exportação do Ferrovane que esta versão saiba ler.");
}

} // namespace

Json exportDocument(const Json& personalItems, const Json& collections, const Json& sharedItems,
                    const QDateTime& exportedAt) {
    Json folders = Json::array();
    Json entries = Json::array();
    QHash<QString, bool> folderIds;
    // Folders need a pass of their own: an entry may come before its folder in personalItems, and
    // folderIds must be complete when the entries are looked at.
    for (const Json& item : personalItems) {
        if (!isLive(item) || jsonText(item["data"], "kind") != u"folder") continue;
        folders.push_back(folderOf(item["id"].get<std::string>(), item["data"].value("title", "")));
        folderIds.insert(jsonText(item, "id"), true);
    }
    for (const Json& item : personalItems) {
        if (!isLive(item) || !isListedEntry(item["data"])) continue;
        const QString folderId = jsonText(item["data"], "folder_id");
        // A folder id that is not among the live folders, such as that of a folder in the trash,
        // becomes "", so the entry is kept and the document names no absent folder.
        entries.push_back(entryIn(item["data"], folderIds.contains(folderId) ? folderId.toStdString() : ""));
    }
    for (const Json& collection : collections) {
        const std::string id = jsonText(collection, "id").toStdString();
        folders.push_back(folderOf(id, jsonText(jsonMember(collection, "data"), "title").toStdString()));
        for (const Json& item : sharedItems)
            if (isLive(item) && jsonText(item, "collection").toStdString() == id && isListedEntry(item["data"]))
                entries.push_back(entryIn(item["data"], id));
    }
    Json document = Json::object();
    document["format"] = kExportFormat;
    document["exported_at"] = exportedAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    document["folders"] = std::move(folders);
    document["entries"] = std::move(entries);
    return document;
}

SecretBytes exportText(const Json& document) {
    return secretJsonText(document);
}

// Looks only at "format"; importRowsFromExport checks for itself that "folders" and "entries" are
// arrays.
bool isPlainExport(const Json& document) {
    return jsonMember(document, "format") == kExportFormat;
}

std::vector<ImportRow> importRowsFromExport(const Json& document) {
    const Json& folders = jsonMember(document, "folders");
    const Json& entries = jsonMember(document, "entries");
    if (!isPlainExport(document) || !folders.is_array() || !entries.is_array())
        throw MessageFailure(invalidExportText());
    QHash<QString, QString> folderNames;
    for (const Json& folder : folders)
        folderNames.insert(jsonText(folder, "id"), jsonText(folder, "title"));
    std::vector<ImportRow> rows;
    rows.reserve(entries.size());
    int position = 0;
    for (const Json& entry : entries) {
        ++position;
        const QString folderId = jsonText(entry, "folder_id");
        // An id missing from "folders" gives an empty name, and the entry comes in without a
        // folder.
        rows.push_back(checkedImportRow(position, entry, folderId.isEmpty() ? QString() : folderNames.value(folderId)));
    }
    return rows;
}
