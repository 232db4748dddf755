#pragma once
// The listed entries of the workspace as a Qt list model, so the view asks for rows only as they
// scroll into view. It holds pointers into the workspace's entry index, replaced on every redraw.

#include "core/json.h"

#include <QAbstractListModel>
#include <functional>
#include <vector>

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // the title, with " ★" for a favourite
        SubtitleRole,                 // user name (or kind label), " · ", where the entry lives
        KindRole,                     // the record's "kind"
        ItemRole,                     // const Json* of the item
    };
    // Where an entry lives, as its row shows it.
    using Source = std::function<QString(const Json& item)>;

    explicit EntryListModel(Source source, QObject* parent = nullptr);

    // The entries to show, in order; they must stay alive until the next call.
    void setEntries(std::vector<const Json*> entries);
    const Json* itemAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Source m_source;
    std::vector<const Json*> m_entries;
};
