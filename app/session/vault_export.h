#pragma once
// Exporting the vault: after the vault password is typed again, the live entries and folders
// (and, when asked, the shared collections' entries) written to one private file, sealed under an
// export password or, when the person confirmed it, in the clear as JSON or CSV.

#include "session/vault_session.h"

#include <QString>

enum class ExportFormat { Sealed, Json, Csv };

struct ExportRequest {
    QString vaultPassword;
    ExportFormat format = ExportFormat::Sealed;
    QString exportPassword; // Sealed only
    QString path;
};

// collections and sharedItems: the shared collections to include and their items, or empty
// arrays. Fails with a MessageFailure, before anything is written, when the vault password does
// not open the vault or the export password is too short; the file is written atomically, mode 0600.
void exportVault(const VaultSession& session, const Json& collections, const Json& sharedItems,
                 ExportRequest request);
