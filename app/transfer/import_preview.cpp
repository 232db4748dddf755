/*
 * Compares import rows with the vault and then, in a separate step, builds the items to write.
 * previewImport splits the rows into candidates and refusals, marks the candidates that match a
 * live entry and records the vault's live folders by name. The counts, the folder list and
 * importItems then work from that preview alone, and they share the same skipDuplicates rule. A
 * caller should pass the same skipDuplicates to the counts it shows and to importItems, or the
 * numbers will not match what is created.
 */
#include "transfer/import_preview.h"

#include "vault/entry.h"

#include <QUuid>
#include <set>
#include <tuple>

namespace {

using Identity = std::tuple<std::string, std::string, std::string>;

// The texts are trimmed but compared with case, so "Mail" and "mail" are different entries. A
// record without sites has "" as its third part.
Identity identityOf(const Json& record) {
    const Json& sites = jsonMember(record, "uris");
    const std::string firstSite =
        sites.is_array() && !sites.empty() ? jsonText(sites.front(), "uri").trimmed().toStdString() : std::string();
    return {jsonText(record, "title").trimmed().toStdString(), jsonText(record, "username").trimmed().toStdString(),
            firstSite};
}

bool comesIn(const ImportCandidate& candidate, bool skipDuplicates) {
    return !(skipDuplicates && candidate.duplicate);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

int ImportPreview::duplicates() const {
    int found = 0;
    for (const ImportCandidate& candidate : candidates)
        found += candidate.duplicate ? 1 : 0;
    return found;
}

int ImportPreview::count(bool skipDuplicates) const {
    // With ten candidates of which three are duplicates, this gives 7 when duplicates are skipped
    // and 10 when they are not.
    return static_cast<int>(candidates.size()) - (skipDuplicates ? duplicates() : 0);
}

std::map<std::string, int> ImportPreview::countByKind(bool skipDuplicates) const {
    std::map<std::string, int> counts;
    for (const ImportCandidate& candidate : candidates)
        if (comesIn(candidate, skipDuplicates)) ++counts[candidate.record["kind"].get<std::string>()];
    return counts;
}

QStringList ImportPreview::foldersToCreate(bool skipDuplicates) const {
    QStringList names;
    for (const ImportCandidate& candidate : candidates)
        if (comesIn(candidate, skipDuplicates) && !candidate.folder.isEmpty() &&
            !existingFolders.contains(candidate.folder) && !names.contains(candidate.folder))
            names.append(candidate.folder);
    return names;
}

ImportPreview previewImport(const std::vector<ImportRow>& rows, const Json& personalItems) {
    ImportPreview preview;
    std::set<Identity> existing;
    for (const Json& item : personalItems) {
        if (jsonFlag(jsonMember(item, "deleted"))) continue;
        const Json& record = jsonMember(item, "data");
        // Names are trimmed here as checkedImportRow trims a row's folder, so the two can match.
        // When two live folders share a name, emplace keeps the first one's id.
        if (jsonMember(record, "kind") == "folder")
            preview.existingFolders.emplace(jsonText(record, "title").trimmed(), jsonText(item, "id"));
        else if (isEntryKind(jsonMember(record, "kind")))
            existing.insert(identityOf(normalizeEntry(record)));
    }
    for (const ImportRow& row : rows) {
        if (!row.refusal.isEmpty()) {
            preview.refused.push_back({row.line, row.refusal});
            continue;
        }
        // The set holds only vault entries and does not grow in this loop, so two equal rows in
        // the file do not mark each other as duplicates.
        preview.candidates.push_back({row.line, row.record, row.folder, existing.contains(identityOf(row.record))});
    }
    return preview;
}

std::vector<NewItem> importItems(const ImportPreview& preview, bool skipDuplicates) {
    std::vector<NewItem> items;
    std::map<QString, QString> folderIds = preview.existingFolders;
    for (const QString& name : preview.foldersToCreate(skipDuplicates)) {
        NewItem folder{newId(), normalizeEntry(Json{{"kind", "folder"}, {"title", name.toStdString()}})};
        folderIds.emplace(name, folder.id);
        items.push_back(std::move(folder));
    }
    for (const ImportCandidate& candidate : preview.candidates) {
        if (!comesIn(candidate, skipDuplicates)) continue;
        NewItem entry{newId(), candidate.record};
        // at() throws for an unknown name, but a name that reaches it is either an existing folder
        // or one foldersToCreate listed, because both loops use the same skipDuplicates.
        if (!candidate.folder.isEmpty()) entry.record["folder_id"] = folderIds.at(candidate.folder).toStdString();
        items.push_back(std::move(entry));
    }
    return items;
}
