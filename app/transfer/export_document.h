#pragma once
// The plain export: one JSON document of the vault's live entries and folders, the form every
// export format is made from and the form an export is read back into.
//
// {"format": "ferrovane.export.v1", "exported_at": ISO 8601 UTC,
//  "folders": [{"id", "title"}], "entries": [entry record, "folder_id" naming one of "folders"]}

#include "core/json.h"
#include "crypto/secret_bytes.h"
#include "transfer/import_row.h"

#include <QDateTime>
#include <vector>

inline constexpr const char* kExportFormat = "ferrovane.export.v1";

// The document of personalItems (the session's decrypted items) and, when given, of shared
// collections: each collection ({"id", "data": {"title"}}) becomes a folder holding its live items
// from sharedItems (each naming its "collection"). Entries in the trash, records of the app's own
// and archived entries stay out.
Json exportDocument(const Json& personalItems, const Json& collections, const Json& sharedItems,
                    const QDateTime& exportedAt);

// The document as compact UTF-8 JSON, in a buffer that is wiped when it goes.
SecretBytes exportText(const Json& document);

// Whether document claims to be a plain export.
bool isPlainExport(const Json& document);
// One row per entry, numbered from 1, each going to its folder by name. Fails with a
// MessageFailure when the document is not an export this version reads.
std::vector<ImportRow> importRowsFromExport(const Json& document);
