#include "ui/dismissible_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

// Qt's own modality would drop a click on the window below before anything could see it, so the
// dialog is not modal and keeps the rest of the app still itself, through an application filter.
FvDismissibleDialog::FvDismissibleDialog(const QString& title, int width, QWidget* parent)
    : QDialog(parent)
    , m_body(new QVBoxLayout(this)) {
    setProperty("role", QStringLiteral("dismissible"));
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedWidth(width);
    growWithContent(*this);

    m_body->setContentsMargins(24, 24, 24, 24);
    m_body->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    m_body->addWidget(heading);
}

FvDismissibleDialog::~FvDismissibleDialog() {
    qApp->removeEventFilter(this);
}

void FvDismissibleDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qApp->installEventFilter(this);
}

void FvDismissibleDialog::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool FvDismissibleDialog::eventFilter(QObject* watched, QEvent* event) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // The dialog's own widgets, and menus they open, are used as usual.
    for (const QWidget* inside = widget; inside; inside = inside->parentWidget())
        if (inside == this) return false;
    if (!widget) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        reject();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}
