#pragma once
// One record offered for import, from a CSV row or an export's entry, checked as the entry editor
// would check it before it could be saved.

#include "core/json.h"

#include <QString>

struct ImportRow {
    int line = 0;    // the CSV line, or the entry's position in an export, counted from 1
    Json record;     // a normalised entry record; its "folder_id" is left empty
    QString folder;  // the name of the folder it goes to, "" for none
    QString refusal; // why it cannot come in; "" when it can
};

// The row for record as it will be stored: only the entry record's own keys, a title (the first
// site's host or the user name when it has none), "url" the first site, and an authenticator key
// that opens. Anything else is a refusal naming the reason.
ImportRow checkedImportRow(int line, const Json& record, QString folder);
