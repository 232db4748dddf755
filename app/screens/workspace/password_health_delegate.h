#pragma once
// Paints the rows of "Saúde das senhas": a heading as its title with the count and, below, in muted
// text, why it matters; an entry as the workspace list paints it.

#include "screens/workspace/entry_row_delegate.h"

class PasswordHealthDelegate : public EntryRowDelegate {
    Q_OBJECT
public:
    using EntryRowDelegate::EntryRowDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
