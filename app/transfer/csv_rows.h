#pragma once
// CSV records turned into import rows through the column mapping the preview shows.

#include "transfer/column_mapping.h"
#include "transfer/csv_reader.h"
#include "transfer/import_row.h"

#include <vector>

// One row per record: a blank record, or one with more fields than the header, is a refusal.
// Fewer fields than the header leave the missing columns empty.
std::vector<ImportRow> importRowsFromCsv(const CsvTable& table, const QList<ColumnMapping>& mapping);
