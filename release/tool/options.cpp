/*
 * Reads a command's arguments in steps of two, a name and then its value, and refuses bad input on
 * construction.
 */
#include "release/tool/options.h"

Options::Options(const QStringList& arguments, const QStringList& known) {
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        const QString name = option.mid(2);
        if (!option.startsWith(QLatin1String("--")) || !known.contains(name) || m_values.contains(name))
            throw MessageFailure(QStringLiteral("opção inesperada: %1").arg(option));
        // The value is taken as it stands, even with leading dashes: "--notes --key" gives notes
        // the value "--key".
        if (i + 1 >= arguments.size()) throw MessageFailure(QStringLiteral("falta o valor de %1").arg(option));
        m_values.insert(name, arguments[i + 1]);
    }
}

QString Options::required(const QString& name) const {
    if (!m_values.contains(name)) throw MessageFailure(QStringLiteral("falta --%1").arg(name));
    return m_values.value(name);
}
