#pragma once
// How a command names an entry: by its id, or by a text found in titles and sites. More than one
// match is never guessed at: the command ends with status 4 listing each with its full id.

#include "core/json.h"

#include <QString>

class Workspace;

enum class EntryPlace { Live, Trash };

// The item named by entry among the live entries or those in the trash. Fails with CliFailure
// (status 4) when none or more than one matches. The reference stays valid until the vault changes.
const Json& findEntry(Workspace& workspace, const QString& entry, EntryPlace place = EntryPlace::Live);

// The id of the live folder named folder (its title or its id). Fails with CliFailure (status 4)
// when there is none.
QString findFolder(Workspace& workspace, const QString& folder);
