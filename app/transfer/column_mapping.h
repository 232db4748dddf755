#pragma once
// Where each CSV column goes: guessed from the header names that password managers and browsers
// commonly export, shown in the import preview and changeable there column by column.

#include <QList>
#include <QString>
#include <QStringList>

// What a column can become: an entry key ("title", "username", "card_number" …), the entry's
// folder by name ("folder"), its favourite flag ("favorite") or kind ("kind"), a custom field
// ("custom", or "custom_hidden" for a protected one), or nothing ("ignore").
struct ColumnMapping {
    QString header;
    QString target;
};

struct ColumnTarget {
    QString id;
    QString title; // as the preview offers it
};

// Every target in the order the preview offers them, "Ignorar" and "Campo personalizado" last.
const QList<ColumnTarget>& columnTargets();
QString columnTargetTitle(const QString& id);

// The guess for a header: a known name (any case) maps to its key; any other column becomes a
// custom field, protected when its name suggests a secret (pin, cvv, secret, token, key, senha).
// The names the export writes ("field:" and "hidden_field:" before a custom field's name) come
// back as the custom fields they were.
QString guessColumnTarget(const QString& header);
QList<ColumnMapping> guessMapping(const QStringList& header);

// The name a custom field gets from its column.
QString customFieldName(const QString& header);

// The header names the CSV export writes, so that an export imports back by guessing alone.
inline constexpr const char* kCustomFieldPrefix = "field:";
inline constexpr const char* kHiddenFieldPrefix = "hidden_field:";
