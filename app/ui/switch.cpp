/*
 * Paints the switch and leaves the behaviour to QAbstractButton: the base class turns clicks and
 * keys into the checked state, and each paint reads that state, the enabled flag and the focus to
 * choose colours and the thumb's side.
 */
#include "ui/switch.h"

#include "ui/theme.h"

#include <QPainter>

namespace {
constexpr QSize kSize(48, 28);
constexpr int kThumbMargin = 4;
constexpr qreal kDisabledOpacity = 0.45;
} // namespace

FvSwitch::FvSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FvSwitch::sizeHint() const {
    return kSize;
}

void FvSwitch::paintEvent(QPaintEvent*) {
    const FvPalette& p = FvTheme::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);

    // The widget may be given more height than the track needs, so the track is centred
    // vertically.
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(kSize)).translated(0, (height() - kSize.height()) / 2.0);
    const qreal radius = track.height() / 2;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(p.outline, 2));
    painter.setBrush(isChecked() ? p.accent : p.surfaceHigh);
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius, radius);

    // In a 28 high track the thumb is 28 - 2 * 4 = 20 wide; its left edge is at 4 when off and 48
    // - 4 - 20 = 24 when on.
    const qreal diameter = track.height() - 2 * kThumbMargin;
    const qreal x = isChecked() ? track.right() - kThumbMargin - diameter : track.left() + kThumbMargin;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? p.onAccent : p.muted);
    painter.drawEllipse(QRectF(x, track.top() + kThumbMargin, diameter, diameter));

    if (hasFocus()) {
        painter.setPen(QPen(p.accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}
