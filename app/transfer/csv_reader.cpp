/*
 * Reads a whole CSV file in memory into a header and rows. The bytes are checked for size,
 * decoded, and scanned once to pick the separator; a second pass then walks the characters,
 * gathering a field, a record and the list of records, while tracking whether it is inside quotes.
 * The first record becomes the header.
 */
#include "transfer/csv_reader.h"

#include "core/failures.h"

#include <QStringDecoder>

namespace {

QString decodeUtf8(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The conversion runs when the result is stored as a QString above, so the error flag can be
    // asked only now.
    if (decoder.hasError())
        throw MessageFailure(QStringLiteral(
            "O arquivo não está em UTF-8. Exporte-o novamente em UTF-8 (ou salve-o assim numa planilha) e tente de novo."));
    return text;
}

// The separator of the header line: the one of "," and ";" met more often outside quotes.
QChar separatorOf(const QString& text) {
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote flips this twice and so changes nothing.
        if (c == u'"') quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r')) break;
        else if (!quoted && c == u',') ++commas;
        else if (!quoted && c == u';') ++semicolons;
    }
    // A tie goes to the comma, as does a header with a single column.
    return semicolons > commas ? QChar(u';') : QChar(u',');
}

} // namespace

CsvTable readCsv(QByteArrayView bytes) {
    if (bytes.size() > kMaxImportBytes)
        throw MessageFailure(QStringLiteral("O arquivo passa de 16 MB. Divida-o em arquivos menores e importe cada um."));
    const QString text = decodeUtf8(bytes);
    // Text that is not blank yields at least one record, which taking the front one below relies
    // on.
    if (text.trimmed().isEmpty()) throw MessageFailure(QStringLiteral("O arquivo está vazio."));
    const QChar separator = separatorOf(text);

    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    QString field;
    bool quoted = false;
    bool fieldWasQuoted = false;
    int line = 1;
    const auto endField = [&] {
        record.fields.append(field);
        field.clear();
        fieldWasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        // The new record takes the current line number, so line must be raised before this runs.
        record = CsvRecord{line, {}};
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a pair stands for one quote: "a""b" reads as a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                // A line break in quotes belongs to the field but still counts, which keeps later
                // line numbers true to the file.
                if (c == u'\n') ++line;
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !fieldWasQuoted) {
            // Only a quote at the start of a field opens quoting; in 19" it is ordinary text.
            quoted = true;
            fieldWasQuoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    if (quoted)
        throw MessageFailure(
            QStringLiteral("Aspas abertas na linha %1 não foram fechadas. Confira o arquivo.").arg(record.line));
    // Takes in a last line that has no line break, even one holding just "".
    if (!field.isEmpty() || !record.fields.isEmpty() || fieldWasQuoted) endRecord();

    CsvTable table;
    table.header = records.front().fields;
    for (QString& name : table.header)
        name = name.trimmed();
    records.erase(records.begin());
    // Blank lines at the end are where the file stops, not rows that failed.
    while (!records.empty() && records.back().fields == QStringList{QString()})
        records.pop_back();
    table.rows = std::move(records);
    return table;
}
