// Files chosen for import, whatever their bytes: read as CSV (or refused with a message), every
// column mapped by its name, each record made a row, the preview and the items it would write.
// Rows keep the file's order of lines, and whatever comes in has a name.

#include "fuzz_input.h"

#include "core/failures.h"
#include "transfer/csv_rows.h"
#include "transfer/import_file.h"
#include "transfer/import_preview.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ImportFile file = readImportFile(QByteArrayView(data, static_cast<qsizetype>(size)));
        if (file.kind != ImportFile::Kind::Csv) return 0;
        const std::vector<ImportRow> rows = importRowsFromCsv(file.table, guessMapping(file.table.header));
        int line = 1;
        for (const ImportRow& row : rows) {
            if (row.line <= line) std::abort();
            line = row.line;
            if (row.refusal.isEmpty() && jsonText(row.record, "title").trimmed().isEmpty()) std::abort();
        }
        const ImportPreview preview = previewImport(rows, Json::array());
        if (importItems(preview, true).size() < preview.candidates.size()) std::abort();
    } catch (const MessageFailure&) {
    }
    return 0;
}
