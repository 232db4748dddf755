/*
 * Builds the whole CSV text in one string, converts it to UTF-8 and then wipes the string, leaving
 * the caller the SecretBytes.
 */
#include "transfer/csv_writer.h"

namespace {

void appendField(QString& out, const QString& field) {
    // ";" forces quotes too, although "," is the separator written here, because readCsv accepts
    // either one.
    const bool quote = field.contains(u'"') || field.contains(u',') || field.contains(u';') ||
                       field.contains(u'\n') || field.contains(u'\r');
    if (!quote) {
        out += field;
        return;
    }
    out += u'"';
    // A quote inside the field is doubled: a"b is written as "a""b".
    for (const QChar c : field) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
}

} // namespace

SecretBytes writeCsv(const QList<QStringList>& records) {
    QString text;
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0) text += u',';
            appendField(text, record[i]);
        }
        text += QStringLiteral("\r\n");
    }
    SecretBytes bytes = SecretBytes::utf8(text);
    wipeText(text);
    return bytes;
}
