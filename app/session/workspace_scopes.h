#pragma once
// The workspace's navigation: which scopes exist for the person's folders and collections, where
// an entry lives, and whether a new entry may be made in a scope.

#include "core/json.h"

#include <QList>
#include <QString>

struct WorkspaceScope {
    QString id;
    QString title;
};

// Every scope in navigation order: the fixed ones ("health" is "Saúde das senhas", which lists no
// entries of its own), one per live folder, one per collection, then
// the trash.
QList<WorkspaceScope> workspaceScopes(const Json& folders, const Json& collections);
// scope when the table has it, else "all" (its folder was removed, its collection went away).
QString resolveScope(const QString& scope, const QList<WorkspaceScope>& scopes);
// The title of scope in the table; "" when it has none.
QString scopeTitle(const QString& scope, const QList<WorkspaceScope>& scopes);

// The collection with this id, or null.
const Json* collectionWithId(const Json& collections, const QString& id);
// The title of a collection's decrypted metadata.
QString collectionTitle(const Json& collection);

// Whether a new entry may be made where collection (null for the personal scopes) is selected:
// never in a view-only collection, and in a collection made for one entry only while it is empty.
bool scopeWritable(const Json* collection, const Json& sharedItems);

// Where an entry lives, as its row shows it: its collection's title for a shared item
// ("Compartilhado" when it is not loaded), else its live folder's title ("Sem pasta" without one).
QString entrySource(const Json& item, const Json& folders, const Json& collections);

// What the workspace says of the shared collections and items that did not open, one line each:
// a collection left out (unopened, from the sharing client) by its owner's address and why, a
// collection shown without some of its items by its title and their number. "" when all opened.
QString unopenedNotice(const Json& collections, const Json& unopened);
