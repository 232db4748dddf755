#include "ui/row_list.h"

#include <QListView>

namespace {

// Rows are never selected by the pointer or the keys. The only way to select one is the
// accessibility interface's action on a row, and that opens it, as a click does.
class RowList : public QListView {
public:
    explicit RowList(QWidget* parent)
        : QListView(parent) {}

    void setModel(QAbstractItemModel* model) override {
        QListView::setModel(model);
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected) {
                    const QModelIndexList rows = selected.indexes();
                    if (rows.isEmpty()) return;
                    const QPersistentModelIndex row = rows.first();
                    selectionModel()->clear();
                    if (row.isValid()) emit activated(row);
                });
    }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }
};

} // namespace

QListView* fvRowList(const QString& objectName, const QString& label, QAbstractItemModel* model, QWidget* parent) {
    auto* list = new RowList(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(label);
    list->setModel(model);
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the viewport's width and elide: a list never scrolls sideways.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}
