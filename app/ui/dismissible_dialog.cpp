#include "ui/dismissible_dialog.h"

#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

FvDismissibleDialog::FvDismissibleDialog(const QString& title, int width, QWidget* parent)
    : QDialog(parent, Qt::Popup)
    , m_body(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_NoMouseReplay);
    // A popup has no frame of its own; the theme draws its background and edge.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", QStringLiteral("dismissible"));
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedWidth(width);

    m_body->setContentsMargins(24, 24, 24, 24);
    m_body->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    m_body->addWidget(heading);
}

void FvDismissibleDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QWidget* below = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect frame = below->geometry();
        move(frame.center() - rect().center());
    }
}
