/*
 * Finds a fixed-width family by measuring the installed fonts and applies it to single widgets.
 * The search runs on the first call to monospaceFamily and the result is kept for the whole run,
 * so a font installed meanwhile is not noticed.
 */
#include "ui/monospace.h"

#include "ui/theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>

namespace {

// Letters that differ most in width in a proportional face.
const QString kWidthProbe = QStringLiteral("iIl1mMW0O.");

bool lettersShareOneWidth(const QString& family) {
    const QFontMetricsF metrics{QFont(family)};
    // The first letter sets the width that the others must match. A letter missing from the font
    // fails at once, because its measure would come from some other font.
    const qreal width = metrics.horizontalAdvance(kWidthProbe.front());
    if (width <= 0) return false;
    for (const QChar letter : kWidthProbe)
        if (!metrics.inFont(letter) || !qFuzzyCompare(metrics.horizontalAdvance(letter), width)) return false;
    return true;
}

QString chooseMonospaceFamily() {
    const QString preferred = QStringLiteral("DejaVu Sans Mono");
    const QStringList families = QFontDatabase::families();
    if (families.contains(preferred)) return preferred;
    for (const QString& family : families)
        if (family != FvTheme::iconFontFamily() && lettersShareOneWidth(family)) return family;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace

QString monospaceFamily() {
    static const QString family = chooseMonospaceFamily();
    return family;
}

void setMonospaceText(QWidget& widget, int points, const QColor& color) {
    QString sheet = QStringLiteral("font-family: '%1'; font-size: %2pt;").arg(monospaceFamily()).arg(points);
    if (color.isValid()) sheet += QStringLiteral(" color: %1;").arg(color.name(QColor::HexRgb));
    // This replaces whatever style sheet the widget had of its own.
    widget.setStyleSheet(sheet);
}
