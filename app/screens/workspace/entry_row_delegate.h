#pragma once
// Paints one entry row of the workspace list: the kind's icon in a rounded square, the title and
// the subtitle cut with an ellipsis, a chevron, and a thin divider below. No widget per row.

#include <QStyledItemDelegate>

class EntryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
