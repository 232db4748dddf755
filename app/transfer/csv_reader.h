#pragma once
// Reading CSV files as password managers and browsers export them: RFC 4180 quoting (doubled
// quotes, separators and new lines inside quoted fields), an optional UTF-8 byte-order mark, and
// "," or ";" between fields, told apart on the header line.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

// Files above this size are refused before anything is read: a vault of ten thousand logins
// exports to a few megabytes.
inline constexpr qsizetype kMaxImportBytes = 16 * 1024 * 1024;

struct CsvRecord {
    int line = 0; // the file's line on which the record starts, counted from 1
    QStringList fields;
};

struct CsvTable {
    QStringList header;
    std::vector<CsvRecord> rows; // every record after the header, blank ones included
};

// Fails with a MessageFailure that says what to do: a file above kMaxImportBytes, text that is not
// UTF-8, an empty file, or a quote left open (naming the line it opened on).
CsvTable readCsv(QByteArrayView bytes);
