/*
 * Flattens a password report into one list of rows, four headings each followed by its entries.
 * setReport() rebuilds the rows inside a model reset, and data() answers from the texts prepared
 * then. A row with a null item is a heading; itemAt(), headings(), flags() and HeadingRole all
 * rest on that. The items are pointers into the report's entries, so those must outlive the rows:
 * call setReport() or clear() before they go.
 */
#include "screens/workspace/password_health_model.h"

#include <QStringList>

PasswordHealthModel::PasswordHealthModel(EntryListModel::Source source, QObject* parent)
    : QAbstractListModel(parent)
    , m_source(std::move(source)) {}

void PasswordHealthModel::addHeading(const QString& title, int count, const QString& why) {
    // "Fracas" with 3 entries becomes "Fracas (3)". The null item is what marks the row as a
    // heading.
    m_rows.push_back({nullptr, QStringLiteral("%1 (%2)").arg(title).arg(count), why});
}

void PasswordHealthModel::addEntry(const Json& item, const QString& detail) {
    const QString title = jsonText(jsonMember(item, "data"), "title");
    const QString where = m_source(item);
    // Keeps the address of the caller's item, not a copy. Without a detail the subtitle is just
    // where the entry lives, with no separator before it.
    m_rows.push_back({&item, title, detail.isEmpty() ? where : detail + QStringLiteral(" · ") + where});
}

void PasswordHealthModel::setReport(const PasswordHealthReport& report) {
    beginResetModel();
    m_rows.clear();
    // Headings are added even at a count of zero, so an empty report still gives four rows;
    // clear() is what leaves none.
    addHeading(QStringLiteral("Fracas"), static_cast<int>(report.weak.size()),
               QStringLiteral("Senhas fáceis de adivinhar caem nas primeiras tentativas de um ataque."));
    for (const WeakPassword& found : report.weak)
        addEntry(*found.item, found.reason);

    // Counts entries, not groups: one group of two and one of three show "Repetidas (5)".
    int repeated = 0;
    for (const auto& group : report.repeated)
        repeated += static_cast<int>(group.size());
    addHeading(QStringLiteral("Repetidas"), repeated,
               QStringLiteral("Se um site vazar uma senha repetida, todos os acessos que a usam ficam expostos."));
    for (const auto& group : report.repeated)
        for (const Json* item : group) {
            // Compared by address, so entries with equal titles still name each other. In a group
            // A, B, C the row of A reads "Mesma senha de B, C" and then its place.
            QStringList others;
            for (const Json* other : group)
                if (other != item) others << jsonText(jsonMember(*other, "data"), "title");
            addEntry(*item, QStringLiteral("Mesma senha de ") + others.join(QStringLiteral(", ")));
        }

    addHeading(QStringLiteral("Curtas"), static_cast<int>(report.tooShort.size()),
               QStringLiteral("Com menos de 12 caracteres, uma senha cai depressa diante de tentativas em massa."));
    for (const Json* item : report.tooShort)
        addEntry(*item, QString());

    addHeading(QStringLiteral("Antigas"), static_cast<int>(report.old.size()),
               QStringLiteral("Uma senha sem troca há mais de um ano pode ter vazado sem que você saiba."));
    for (const Json* item : report.old)
        addEntry(*item, QString());
    endResetModel();
}

void PasswordHealthModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

const Json* PasswordHealthModel::itemAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)].item : nullptr;
}

QStringList PasswordHealthModel::headings() const {
    QStringList titles;
    for (const Row& row : m_rows)
        if (!row.item) titles << row.title;
    return titles;
}

int PasswordHealthModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PasswordHealthModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= static_cast<int>(m_rows.size())) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case EntryListModel::TitleRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.title + QStringLiteral(", ") + row.subtitle;
    case EntryListModel::SubtitleRole:
        return row.subtitle;
    case EntryListModel::KindRole:
        // A heading has no record to read, so the kind is an empty string.
        return row.item ? jsonText(jsonMember(*row.item, "data"), "kind") : QString();
    case EntryListModel::ItemRole:
        return QVariant::fromValue(static_cast<const void*>(row.item));
    case HeadingRole:
        return row.item == nullptr;
    default:
        return {};
    }
}

Qt::ItemFlags PasswordHealthModel::flags(const QModelIndex& index) const {
    // Headings stay enabled but cannot be selected.
    return itemAt(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}
