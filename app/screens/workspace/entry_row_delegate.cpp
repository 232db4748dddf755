/*
 * Draws a list row directly with the painter, from the roles of the entry model and the current
 * palette. The icon square is fixed to the left edge and the chevron to the right; the two text
 * lines take the width left between them and are cut to fit it. The height comes from kRowHeight
 * through sizeHint(), and paint() centres everything in it.
 */
#include "screens/workspace/entry_row_delegate.h"

#include "screens/workspace/entry_list_model.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSquare = 36;
constexpr int kIconSize = 20;
constexpr int kChevronSize = 18;
constexpr int kPadding = 12;

QString kindIcon(const QString& kind) {
    if (kind == u"note") return QStringLiteral("notes");
    if (kind == u"card") return QStringLiteral("credit_card");
    if (kind == u"identity") return QStringLiteral("badge");
    // A kind not named above, an empty one included, gets the key.
    return QStringLiteral("key");
}

} // namespace

QSize EntryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // No width of its own: the list gives each row its viewport's width, and titles elide in it.
    return {0, kRowHeight};
}

void EntryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FvPalette& palette = FvTheme::palette();
    const QRect row = option.rect;
    // The view shares one painter among its rows, so the font, pen and hints set here must be
    // undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) painter->fillRect(row, palette.surfaceHigh);

    // The + 1 makes up for the rounded centre: in a 60 high row starting at 0 the centre is 29, so
    // the square covers 12 to 47 with 12 pixels on either side.
    const QRect square(row.left() + kPadding, row.center().y() - kSquare / 2 + 1, kSquare, kSquare);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 10, 10);
    painter->fillPath(rounded, palette.accent.darker(420));
    painter->setFont(FvTheme::iconFont(kIconSize));
    painter->setPen(palette.accent);
    painter->drawText(square, Qt::AlignCenter, kindIcon(index.data(EntryListModel::KindRole).toString()));

    const QRect chevron(row.right() - kPadding - kChevronSize, row.center().y() - kChevronSize / 2, kChevronSize,
                        kChevronSize);
    painter->setFont(FvTheme::iconFont(kChevronSize));
    painter->setPen(palette.muted);
    painter->drawText(chevron, Qt::AlignCenter, QStringLiteral("chevron_right"));

    const int textLeft = square.right() + kPadding;
    // In a row 300 wide the text starts at 59 and the chevron at 269, which leaves 269 - 12 - 59 =
    // 198 pixels.
    const int textWidth = chevron.left() - kPadding - textLeft;
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    QFont subtitleFont = option.font;
    subtitleFont.setPointSizeF(option.font.pointSizeF() * 0.9);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int textTop = row.center().y() - (titleMetrics.height() + subtitleMetrics.height() + 2) / 2;

    painter->setFont(titleFont);
    painter->setPen(palette.text);
    painter->drawText(
        QRect(textLeft, textTop, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(EntryListModel::TitleRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(subtitleFont);
    painter->setPen(palette.muted);
    painter->drawText(
        QRect(textLeft, textTop + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(index.data(EntryListModel::SubtitleRole).toString(), Qt::ElideRight, textWidth));

    painter->setPen(QPen(palette.outline, 0.5));
    // Half a pixel into the row's last line, so the thin pen stays within this row.
    painter->drawLine(QPointF(textLeft, row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
    painter->restore();
}
