/*
 * Sizes and centres a dialog over its parent's window, and builds the transparent scroll area for
 * its body.
 */
#include "ui/window_sheet.h"

#include <QScrollArea>

void placeOverWindow(QWidget& dialog, int maxWidth, double heightShare, int margin) {
    const QWidget* window = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!window) return;
    const QSize area = window->size();
    // For a window 300 high, a share of 0.9 and a margin of 24, this is min(270, 252) = 252.
    const int height = qMin(qRound(area.height() * heightShare), area.height() - 2 * margin);
    dialog.setFixedSize(qMin(maxWidth, area.width() - 2 * margin), qMax(height, 0));
    // Uses the size fixed just above, so the move has to come second.
    dialog.move(window->mapToGlobal(window->rect().center()) - dialog.rect().center());
}

QScrollArea* sheetScrollArea(const QString& objectName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own surface shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}
