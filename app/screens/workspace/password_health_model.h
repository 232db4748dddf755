#pragma once
// "Saúde das senhas" as rows of a list: each heading ("Fracas", "Repetidas", "Curtas", "Antigas")
// with its count and why it matters, then its entries; a repeated password's entries follow one
// another and name the others that share it. Entry rows answer the roles of EntryListModel, so the
// workspace's row painter draws them. It holds pointers into the workspace's report.

#include "screens/workspace/entry_list_model.h"
#include "vault/password_health.h"

#include <QAbstractListModel>

class PasswordHealthModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HeadingRole = EntryListModel::ItemRole + 1 }; // true on a heading row

    explicit PasswordHealthModel(EntryListModel::Source source, QObject* parent = nullptr);

    void setReport(const PasswordHealthReport& report);
    void clear();
    // The entry of a row, or null for a heading.
    const Json* itemAt(int row) const;
    // The headings' titles with their counts, in order, as shown.
    QStringList headings() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        const Json* item = nullptr; // null on a heading
        QString title;
        QString subtitle;
    };
    void addHeading(const QString& title, int count, const QString& why);
    void addEntry(const Json& item, const QString& detail);

    EntryListModel::Source m_source;
    std::vector<Row> m_rows;
};
