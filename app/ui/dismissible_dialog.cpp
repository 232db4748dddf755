#include "ui/dismissible_dialog.h"

FvDismissibleDialog::FvDismissibleDialog(QWidget* parent)
    : QDialog(parent, Qt::Popup) {
    setAttribute(Qt::WA_NoMouseReplay);
    // A popup has no frame of its own; the theme draws its background and edge.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", QStringLiteral("dismissible"));
}

void FvDismissibleDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QWidget* below = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect frame = below->geometry();
        move(frame.center() - rect().center());
    }
}
