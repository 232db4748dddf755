#pragma once
// The options of one command: "--name value" pairs, each name at most once, from a fixed list.

#include "core/failures.h"

#include <QMap>
#include <QStringList>

class Options {
public:
    // Throws MessageFailure for an unknown or repeated option or one without a value.
    Options(const QStringList& arguments, const QStringList& known);

    // Throws MessageFailure when the option was not given.
    QString required(const QString& name) const;
    QString valueOr(const QString& name, const QString& fallback) const { return m_values.value(name, fallback); }

private:
    QMap<QString, QString> m_values;
};
