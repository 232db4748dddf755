#pragma once
// What an import will do, worked out before anything is written: the entries that come in and
// their kinds, those that look like entries the vault already has, the rows that cannot come in
// and why, and the folders to create; then the items to write once the person agrees.

#include "transfer/import_row.h"

#include <QStringList>
#include <map>
#include <string>
#include <vector>

struct ImportCandidate {
    int line = 0;
    Json record;
    QString folder;
    // Same title, user name and first site as a live entry of the vault.
    bool duplicate = false;
};

struct RefusedRow {
    int line = 0;
    QString reason;
};

struct ImportPreview {
    std::vector<ImportCandidate> candidates;
    std::vector<RefusedRow> refused;

    int duplicates() const;
    // How many entries come in, and of which kind.
    int count(bool skipDuplicates) const;
    std::map<std::string, int> countByKind(bool skipDuplicates) const;
    // Folder names the entries that come in need and the vault lacks, in the order first met.
    QStringList foldersToCreate(bool skipDuplicates) const;

    // Filled by previewImport from the vault's live folders: name to id.
    std::map<QString, QString> existingFolders;
};

// personalItems: the vault's personal items as the session holds them.
ImportPreview previewImport(const std::vector<ImportRow>& rows, const Json& personalItems);

// An item to create: a new id and its record.
struct NewItem {
    QString id;
    Json record;
};

// The folders to create first, then the entries, each in its folder by id.
std::vector<NewItem> importItems(const ImportPreview& preview, bool skipDuplicates);
