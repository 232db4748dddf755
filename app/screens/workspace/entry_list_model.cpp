/*
 * Serves the workspace's entries to a list view as title, subtitle, kind and item pointer.
 * setEntries() swaps the whole list inside a model reset, and data() then reads each record on
 * demand through itemAt(), asking the source callback where the entry lives.
 */
#include "screens/workspace/entry_list_model.h"

#include "vault/entry.h"

EntryListModel::EntryListModel(Source source, QObject* parent)
    : QAbstractListModel(parent)
    , m_source(std::move(source)) {}

void EntryListModel::setEntries(std::vector<const Json*> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const Json* EntryListModel::itemAt(int row) const {
    // Rows outside the list give null, including the -1 of an invalid index; data() relies on
    // this.
    return row >= 0 && static_cast<std::size_t>(row) < m_entries.size() ? m_entries[static_cast<std::size_t>(row)]
                                                                        : nullptr;
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    const Json* item = itemAt(index.row());
    if (!item) return {};
    const Json& record = jsonMember(*item, "data");
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole:
        return jsonText(record, "title") +
               (jsonFlag(jsonMember(record, "favorite")) ? QStringLiteral(" ★") : QString());
    case SubtitleRole: {
        QString name = jsonText(record, "username");
        if (name.isEmpty()) name = entryKindTitle(jsonText(record, "kind").toStdString());
        return name + QStringLiteral(" · ") + m_source(*item);
    }
    case KindRole:
        return jsonText(record, "kind");
    case ItemRole:
        return QVariant::fromValue(static_cast<const void*>(item));
    default:
        return {};
    }
}
