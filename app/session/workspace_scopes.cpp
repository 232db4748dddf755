/*
 * Builds the workspace's navigation table and answers questions about it from JSON arrays that the
 * caller passes in. Nothing is kept between calls: the list made by workspaceScopes is what
 * resolveScope and scopeTitle search, so it has to be rebuilt when folders or collections change.
 * The other functions place an entry, decide whether a new one fits and word the notice about what
 * did not open.
 */
#include "session/workspace_scopes.h"

#include <QStringList>

QList<WorkspaceScope> workspaceScopes(const Json& folders, const Json& collections) {
    // Two folders and one collection give ten scopes: these six, the two, the one, and the trash
    // added last.
    QList<WorkspaceScope> scopes = {
        {QStringLiteral("all"), QStringLiteral("Todos os acessos")},
        {QStringLiteral("favorites"), QStringLiteral("Favoritos")},
        {QStringLiteral("health"), QStringLiteral("Saúde das senhas")},
        {QStringLiteral("personal"), QStringLiteral("Meu cofre")},
        {QStringLiteral("shared"), QStringLiteral("Compartilhados")},
        {QStringLiteral("unfiled"), QStringLiteral("Sem pasta")},
    };
    for (const Json& folder : folders)
        scopes.append({jsonText(folder, "id"), jsonText(jsonMember(folder, "data"), "title")});
    for (const Json& collection : collections)
        scopes.append({jsonText(collection, "id"), collectionTitle(collection)});
    scopes.append({QStringLiteral("trash"), QStringLiteral("Lixeira")});
    return scopes;
}

QString resolveScope(const QString& scope, const QList<WorkspaceScope>& scopes) {
    for (const WorkspaceScope& known : scopes)
        if (known.id == scope) return scope;
    return QStringLiteral("all");
}

QString scopeTitle(const QString& scope, const QList<WorkspaceScope>& scopes) {
    for (const WorkspaceScope& known : scopes)
        if (known.id == scope) return known.title;
    return {};
}

// The result points into collections, so it holds only while that array lives unchanged. The first
// match wins if an id repeats.
const Json* collectionWithId(const Json& collections, const QString& id) {
    for (const Json& collection : collections)
        if (jsonText(collection, "id") == id) return &collection;
    return nullptr;
}

QString collectionTitle(const Json& collection) {
    return jsonText(jsonMember(collection, "data"), "title");
}

bool scopeWritable(const Json* collection, const Json& sharedItems) {
    if (!collection) return true;
    if (jsonMember(*collection, "permission") == "view") return false;
    // Only the kind "item" is limited to one entry: a single shared item with this collection's id
    // makes the answer false.
    if (jsonMember(*collection, "kind") != "item") return true;
    const Json& id = jsonMember(*collection, "id");
    for (const Json& item : sharedItems)
        if (jsonMember(item, "collection") == id) return false;
    return true;
}

QString entrySource(const Json& item, const Json& folders, const Json& collections) {
    // The key's presence alone marks a shared item; its folder_id is then not looked at.
    if (item.contains("collection")) {
        const Json* collection = collectionWithId(collections, jsonText(item, "collection"));
        return collection ? collectionTitle(*collection) : QStringLiteral("Compartilhado");
    }
    const QString folderId = jsonText(jsonMember(item, "data"), "folder_id");
    // A folder_id that matches none of folders ends at the same text as an empty one.
    if (!folderId.isEmpty())
        for (const Json& folder : folders)
            if (jsonText(folder, "id") == folderId) return jsonText(jsonMember(folder, "data"), "title");
    return QStringLiteral("Sem pasta");
}

QString unopenedNotice(const Json& collections, const Json& unopened) {
    QStringList lines;
    for (const Json& left : unopened)
        lines << QStringLiteral("Um compartilhamento de %1 não abriu: %2")
                     .arg(jsonText(left, "owner_email"), jsonText(left, "message"));
    for (const Json& collection : collections) {
        const Json& count = jsonMember(collection, "unopened_items");
        // A collection without an integer count gets no line.
        if (!count.is_number_integer()) continue;
        const qint64 items = count.get<qint64>();
        lines << QStringLiteral("%1: %2 %3").arg(collectionTitle(collection)).arg(items)
                     .arg(items == 1 ? QStringLiteral("acesso não abriu.") : QStringLiteral("acessos não abriram."));
    }
    return lines.join(u'\n');
}
