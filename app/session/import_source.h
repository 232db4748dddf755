#pragma once
// A file chosen for import, read as the import preview takes it: a CSV table with its columns
// guessed from their names, or the entries of a Ferrovane export (a sealed one opened with its
// password first). Any front end reads files through it, so each imports the same way.

#include "crypto/vault_crypto.h"
#include "transfer/column_mapping.h"
#include "transfer/import_file.h"
#include "transfer/import_row.h"

#include <QList>
#include <QString>
#include <functional>
#include <vector>

class ImportSource {
public:
    // The rows for a CSV file's columns as mapped; an export's rows ignore the mapping.
    using Rows = std::function<std::vector<ImportRow>(const QList<ColumnMapping>& columns)>;

    // Reads the file at path. Fails with a MessageFailure when it cannot be read, is too large or
    // is no file the import takes.
    static ImportSource read(const QString& path);

    // A sealed export, which open() must open before its rows can be read.
    bool isSealed() const { return m_file.kind == ImportFile::Kind::SealedExport; }
    // Opens a sealed export with its password; fails with a MessageFailure saying why it did not.
    void open(const QString& password, const VaultCrypto& crypto);
    // The columns guessed for a CSV file; none for an export.
    const QList<ColumnMapping>& mapping() const { return m_mapping; }
    // What reads the rows. Fails with a MessageFailure when an export's entries cannot be read.
    Rows rows() const;

private:
    ImportFile m_file;
    QList<ColumnMapping> m_mapping;
};
