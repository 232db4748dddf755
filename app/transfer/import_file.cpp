/*
 * Decides what an import file is from its size, its first character that is not white space and,
 * for JSON, its "format", then fills the one member of ImportFile that goes with that kind.
 */
#include "transfer/import_file.h"

#include "core/failures.h"
#include "transfer/export_document.h"
#include "transfer/sealed_export.h"

ImportFile readImportFile(QByteArrayView bytes) {
    // An oversized file goes straight to readCsv, whose size check refuses it, so it is never
    // parsed as JSON.
    if (bytes.size() > kMaxImportBytes) return {ImportFile::Kind::Csv, readCsv(bytes), {}};
    // The byte-order mark is dropped only for this look and for the JSON parser; readCsv is given
    // the bytes as they came.
    const QByteArrayView text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (!text.trimmed().startsWith('{')) return {ImportFile::Kind::Csv, readCsv(bytes), {}};
    Json document;
    try {
        document = parseJsonObject(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
    } catch (const MessageFailure&) {
        throw MessageFailure(QStringLiteral("Este arquivo JSON está danificado e não pode ser importado."));
    }
    if (isSealedExport(document)) return {ImportFile::Kind::SealedExport, {}, std::move(document)};
    if (isPlainExport(document)) return {ImportFile::Kind::PlainExport, {}, std::move(document)};
    throw MessageFailure(QStringLiteral("Este arquivo JSON não é uma exportação do Ferrovane."));
}
