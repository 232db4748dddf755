/*
 * Turns a chosen file into the rows the import preview shows. read() parses it and guesses a
 * mapping for a CSV, open() swaps a sealed document for the opened one, and rows() hands back a
 * function that shares ownership of its data and so may outlive the source.
 */
#include "session/import_source.h"

#include "core/failures.h"
#include "transfer/csv_rows.h"
#include "transfer/export_document.h"
#include "transfer/sealed_export.h"

#include <QFile>
#include <memory>

ImportSource ImportSource::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MessageFailure(QStringLiteral("Não foi possível ler o arquivo escolhido."));
    // One byte past the import's limit is enough for the reader to refuse it.
    ImportSource source;
    source.m_file = readImportFile(file.read(kMaxImportBytes + 1));
    if (source.m_file.kind == ImportFile::Kind::Csv) source.m_mapping = guessMapping(source.m_file.table.header);
    return source;
}

void ImportSource::open(const QString& password, const VaultCrypto& crypto) {
    // When the opening throws, the kind below is not reached and the source still reports itself
    // as sealed.
    m_file.document = openSealedExport(m_file.document, password, crypto);
    m_file.kind = ImportFile::Kind::PlainExport;
}

ImportSource::Rows ImportSource::rows() const {
    if (m_file.kind == ImportFile::Kind::Csv) {
        auto table = std::make_shared<const CsvTable>(m_file.table);
        return [table](const QList<ColumnMapping>& columns) { return importRowsFromCsv(*table, columns); };
    }
    auto exported = std::make_shared<const std::vector<ImportRow>>(importRowsFromExport(m_file.document));
    return [exported](const QList<ColumnMapping>&) { return *exported; };
}
