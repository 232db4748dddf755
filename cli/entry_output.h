#pragma once
// How entries are written out: the list's rows (never a secret), as JSON or as a table that fits
// the terminal, and one entry with its secrets masked unless they were asked for.

#include "core/json.h"

#include <QString>
#include <optional>
#include <vector>

class Workspace;

// {"id", "title", "kind", "username", "folder", "favorite", "uris"} for each item.
Json listRows(Workspace& workspace, const std::vector<const Json*>& items);
// The rows as a table of at most width columns.
QString listTable(const Json& rows, int width);

// The entry's record keys whose values are secrets: shown, copied and printed only when asked for.
bool isSecretKey(std::string_view key);
// The item {"id", "revision", "deleted", "data"} with every secret left out unless reveal.
Json shownEntry(const Json& item, bool reveal);
// The item as labelled lines, secrets masked unless reveal.
QString entryText(const Json& item, const QString& place, bool reveal);
// The value of one field: a record key ("password", "username" …) or a custom field's name.
// Nothing when the entry has no such field.
std::optional<QString> fieldValue(const Json& item, const QString& field);
