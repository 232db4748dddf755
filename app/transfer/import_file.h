#pragma once
// What a file chosen for import holds: a CSV table, a plain export or a sealed export (which
// needs its password before its entries can be read).

#include "core/json.h"
#include "transfer/csv_reader.h"

struct ImportFile {
    enum class Kind { Csv, PlainExport, SealedExport };
    Kind kind = Kind::Csv;
    CsvTable table; // Csv
    Json document;  // the exports
};

// A file whose first character is "{" is read as an export, anything else as CSV. Fails with a
// MessageFailure that says what is wrong with the file.
ImportFile readImportFile(QByteArrayView bytes);
