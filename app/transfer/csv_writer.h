#pragma once
// Writing CSV that readCsv and spreadsheets read back: "," between fields, a field quoted when it
// holds a quote, a separator or a line break, and CRLF between records.

#include "crypto/secret_bytes.h"

#include <QList>
#include <QStringList>

// UTF-8 without a byte-order mark, in a buffer wiped when it goes: the fields may be secrets.
SecretBytes writeCsv(const QList<QStringList>& records);
