/*
 * Adds a trailing action to a line edit that switches its echo mode. The echo mode is the only
 * state kept; the icon and text are redrawn from it.
 */
#include "ui/reveal_action.h"

#include "ui/theme.h"

#include <QAction>
#include <QLineEdit>

namespace {
constexpr int kGlyphSize = 20;

void drawReveal(QAction& action, bool shown) {
    action.setIcon(FvTheme::glyph(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), kGlyphSize,
                                  FvTheme::palette().muted));
    action.setText(shown ? QStringLiteral("Ocultar senha") : QStringLiteral("Mostrar senha"));
    action.setToolTip(action.text());
}
} // namespace

void addRevealAction(QLineEdit& field) {
    QAction* reveal = field.addAction(QIcon(), QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("reveal"));
    drawReveal(*reveal, false);
    QObject::connect(reveal, &QAction::triggered, &field, [&field, reveal] {
        // Here shown is the state after the click: a masked field gives true, becomes Normal and
        // gets the crossed eye. The field owns the action and is the connection's context, so both
        // references hold whenever this runs.
        const bool shown = field.echoMode() == QLineEdit::Password;
        field.setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        drawReveal(*reveal, shown);
    });
}
