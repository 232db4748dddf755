/*
 * Finds the one entry or folder that a typed text means, or fails with NotFound. For entries an
 * exact id wins, then a whole title, then a part of a title or site address, and a text that fits
 * several is refused with a list of ids to choose from.
 */
#include "cli/entry_lookup.h"

#include "cli/exit_status.h"
#include "session/workspace.h"

namespace {

// Looks through all of the entry's addresses, ignoring case, while matchLine() shows only the
// record's single url.
bool sitesContain(const Json& record, const QString& text) {
    for (const Json& site : jsonMember(record, "uris"))
        if (jsonText(site, "uri").contains(text, Qt::CaseInsensitive)) return true;
    return false;
}

QString matchLine(const Json& item) {
    const Json& record = jsonMember(item, "data");
    QString line = QStringLiteral("  %1  %2").arg(jsonText(item, "id"), jsonText(record, "title"));
    if (const QString site = jsonText(record, "url"); !site.isEmpty()) line += QStringLiteral(" (%1)").arg(site);
    return line;
}

} // namespace

// Returns the Json the index handed out, not a copy, so it should not be held past the workspace.
// Entries in the trash are found only when place asks for them, and then only those.
const Json& findEntry(Workspace& workspace, const QString& entry, EntryPlace place) {
    EntryFilter filter;
    filter.scope = place == EntryPlace::Trash ? QStringLiteral("trash") : QStringLiteral("all");
    const std::vector<const Json*> listed = workspace.index().select(filter);
    for (const Json* item : listed)
        if (jsonText(*item, "id") == entry) return *item;

    // An entry whose whole title fits lands in both lists, so two entries with the same title
    // still show up among the ambiguous ones.
    std::vector<const Json*> matches;
    std::vector<const Json*> sameTitle;
    for (const Json* item : listed) {
        const Json& record = jsonMember(*item, "data");
        const QString title = jsonText(record, "title");
        if (title.compare(entry, Qt::CaseInsensitive) == 0) sameTitle.push_back(item);
        if (title.contains(entry, Qt::CaseInsensitive) || sitesContain(record, entry)) matches.push_back(item);
    }
    // A title typed whole names its entry even where it is part of other titles ("Banco" and
    // "Banco do Brasil"); two entries of that same title are still ambiguous.
    if (sameTitle.size() == 1) return *sameTitle.front();
    // With the titles "Banco" and "Banco do Brasil", typing "brasil" leaves one match and returns
    // it, while "ban" fits both and fails below.
    if (matches.size() == 1) return *matches.front();
    if (matches.empty())
        throw CliFailure(ExitStatus::NotFound, QStringLiteral("Nenhum acesso corresponde a \"%1\".").arg(entry));
    QString text = QStringLiteral("Mais de um acesso corresponde a \"%1\"; use o id:").arg(entry);
    for (const Json* item : matches) text += QLatin1Char('\n') + matchLine(*item);
    throw CliFailure(ExitStatus::NotFound, text);
}

// Takes an id or a title and returns the id. Unlike entry titles, a folder's title must match in
// full and in case, and the first folder that fits is taken.
QString findFolder(Workspace& workspace, const QString& folder) {
    for (const Json& candidate : workspace.folders())
        if (jsonText(candidate, "id") == folder || jsonText(jsonMember(candidate, "data"), "title") == folder)
            return jsonText(candidate, "id");
    throw CliFailure(ExitStatus::NotFound, QStringLiteral("Nenhuma pasta se chama \"%1\".").arg(folder));
}
