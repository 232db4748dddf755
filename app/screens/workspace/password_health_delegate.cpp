/*
 * Paints heading rows as a bold title over a smaller, muted explanation, and hands the others to
 * the entry painter. HeadingRole decides which; the inherited size hint gives both kinds of row
 * the same height.
 */
#include "screens/workspace/password_health_delegate.h"

#include "screens/workspace/password_health_model.h"
#include "ui/theme.h"

#include <QPainter>

void PasswordHealthDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (!index.data(PasswordHealthModel::HeadingRole).toBool()) {
        EntryRowDelegate::paint(painter, option, index);
        return;
    }
    const FvPalette& palette = FvTheme::palette();
    // Extra space above separates a heading from the entries before it. In a 300 by 60 row the
    // text starts at (4, 8) and may be 292 wide; the explanation is cut to that width, the title
    // is not.
    const QRect row = option.rect.adjusted(4, 8, -4, -4);
    painter->save();
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Bold);
    titleFont.setPointSizeF(option.font.pointSizeF() * 1.15);
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(palette.text);
    painter->drawText(QRect(row.left(), row.top(), row.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(EntryListModel::TitleRole).toString());
    QFont whyFont = option.font;
    whyFont.setPointSizeF(option.font.pointSizeF() * 0.9);
    const QFontMetrics whyMetrics(whyFont);
    painter->setFont(whyFont);
    painter->setPen(palette.muted);
    painter->drawText(
        QRect(row.left(), row.top() + titleMetrics.height() + 2, row.width(), whyMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        whyMetrics.elidedText(index.data(EntryListModel::SubtitleRole).toString(), Qt::ElideRight, row.width()));
    painter->restore();
}
