#pragma once
// What an import says to the person, whichever front end shows it: the preview's summary, the
// entries that look like ones the vault has, the folders to create, the rows left out, and the
// result once it ran.

#include "session/vault_import.h"
#include "transfer/import_preview.h"

#include <QString>

struct ImportPreviewTexts {
    QString summary;    // how many entries come in, of which kinds
    QString duplicates; // "" when none looks like an entry of the vault
    QString folders;    // "" when no folder is made
    QString refused;    // "" when every row can come in
    QString action;     // "Importar N acessos"
};

ImportPreviewTexts importPreviewTexts(const ImportPreview& preview, bool skipDuplicates);

// The result line of an import of preview that ended with outcome, or with failure ("" when the
// run itself did not fail).
QString importResultText(const ImportPreview& preview, bool skipDuplicates, const ImportOutcome& outcome,
                         const QString& failure);
