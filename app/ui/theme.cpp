/*
 * Turns the palette and a set of metrics into Qt's own terms: a QPalette, fonts and one long style
 * sheet. The colours and base metrics are shared constants, and a screen that wants other sizes
 * passes its own FvMetrics to styleSheet, which fills the general rules and then appends those of
 * the shared components. applyBase puts the base version on the whole application, so it needs a
 * constructed QApplication.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Colours and type of the shared components (compact menu, field group, value rows); sizes that
// shape their layout are set by the components themselves.
QString componentStyleSheet(const FvPalette& p) {
    // HexRgb writes the colour without its alpha, so the accent (0x3d, 0xdc, 0x84) becomes
    // "#3ddc84". A translucent colour has to be written as rgba(), as is done for %7 below.
    const auto c = [](const QColor& color) { return color.name(QColor::HexRgb); };
    // The six-argument arg() fills %1 to %6 in a single pass, in the order text, muted, outline,
    // surface, surfaceHigh, accent. The second arg() then fills the lowest marker left, %7, with
    // the translucent accent. These numbers are separate from those in FvTheme::styleSheet: there
    // %3 is surfaceHigh, here it is the outline, so a rule moved between the two sheets must be
    // renumbered.
    return QStringLiteral(
               "FvCompactMenu { min-width: 0; min-height: 44px; padding: 0; border: 1px solid %3; border-radius: 10px;"
               "  background: transparent; color: %1; font-weight: 500; }"
               "FvCompactMenu:hover, FvCompactMenu:focus { background: %5; }"
               "QFrame#fvMenuPopup { background: %4; border: 1px solid %3; border-radius: 12px; }"
               "QPushButton[role=\"menuRow\"] { min-width: 0; min-height: 44px; padding: 0; border-radius: 8px;"
               "  background: transparent; color: %1; font-weight: 500; }"
               "QPushButton[role=\"menuRow\"]:hover, QPushButton[role=\"menuRow\"]:focus { background: %5; }"
               "QPushButton[role=\"menuRow\"]:focus, QPushButton[role=\"navRow\"]:focus { outline-radius: 8px; }"
               "QLabel[role=\"menuHeader\"] { color: %2; font-size: 10px; font-weight: 600; }"
               "QLabel[role=\"accent\"] { color: %6; }"
               "QPushButton[role=\"navRow\"][current=\"true\"] { background: %7; }"
               "FvFieldGroup, QFrame[role=\"card\"] { background: %4; border: 1px solid %3; border-radius: 10px; }"
               "QLabel[role=\"groupTitle\"] { color: %2; font-size: 11px; font-weight: 700; }"
               "SecretValue { border-bottom: 1px solid %3; }"
               "QLabel[role=\"caption\"] { color: %2; font-size: 11px; }"
               "QFrame[role=\"divider\"] { background: %3; border: none; max-height: 1px; min-height: 1px; }"
               "QLineEdit[role=\"search\"] { padding: 4px 8px; min-height: 36px; }"
               // A field's icons are tool buttons that the field sizes and places itself; the
               // button sizes above would push them down and past its right edge.
               "QLineEdit QToolButton { min-width: 0; min-height: 0; padding: 0; border-radius: 4px; }"
               // Thin scrollbars in the theme's colours, without arrows.
               "QScrollBar { background: transparent; border: none; margin: 0; }"
               "QScrollBar:vertical { width: 8px; } QScrollBar:horizontal { height: 8px; }"
               "QScrollBar::handle { background: %3; border-radius: 4px; }"
               "QScrollBar::handle:hover { background: %2; }"
               "QScrollBar::handle:vertical { min-height: 32px; } QScrollBar::handle:horizontal { min-width: 32px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(c(p.text), c(p.muted), c(p.outline), c(p.surface), c(p.surfaceHigh), c(p.accent))
        .arg(QStringLiteral("rgba(%1, %2, %3, 40)").arg(p.accent.red()).arg(p.accent.green()).arg(p.accent.blue()));
}

} // namespace

const FvPalette& FvTheme::palette() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // It is const: a colour changed at run time would not reach style sheets already built from
    // it.
    static const FvPalette palette;
    return palette;
}

const FvMetrics& FvTheme::base() {
    static const FvMetrics metrics;
    return metrics;
}

FvMetrics FvTheme::workspace(const FvMetrics& base, bool compact) {
    // Works on a copy, so the shared base metrics stay as they are. Compact keeps controls 44
    // high, while the wider layout goes down to 36; styleSheet halves iconButtonSize for the
    // corner radius, so icon buttons stay round at 22 or 18.
    FvMetrics metrics = base;
    metrics.controlFontPoints = 12;
    metrics.buttonMinWidth = 36;
    metrics.buttonMinHeight = compact ? 44 : 36;
    metrics.iconButtonSize = compact ? 44 : 36;
    return metrics;
}

void FvTheme::setTextStyle(QWidget& widget, int points, QFont::Weight weight) {
    // Starts from the widget's current font, so its family and other traits survive. This works
    // for labels because the general sheet gives QWidget only a family; on push and tool buttons
    // the sheet's own font-size and font-weight win over setFont.
    QFont font = widget.font();
    font.setPointSize(points);
    font.setWeight(weight);
    widget.setFont(font);
}

QFont FvTheme::iconFont(int pixelSize) {
    QFont font(iconFontFamily());
    // Pixels rather than points, so that the glyph fills the box of the same pixelSize that
    // glyph() draws it in, whatever the screen's DPI.
    font.setPixelSize(pixelSize);
    return font;
}

QPixmap FvTheme::glyph(const QString& ligature, int pixelSize, const QColor& color) {
    // The application's ratio is the highest among its screens, so the glyph is sharp on the
    // densest one and scaled down on others. A 24 pixel glyph at ratio 2 gets a 48 by 48 pixmap
    // that still lays out as 24 by 24.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    // Must be set before the painter is opened: it makes the painter's coordinates logical, so the
    // font size and the rectangle below use pixelSize without the ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it has to be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, ligature);
    return pixmap;
}

QString FvTheme::styleSheet(const FvMetrics& m) {
    const FvPalette& p = palette();
    const auto c = [](const QColor& color) { return color.name(QColor::HexRgb); };
    // The first arg() fills %1 to %6 together; each later one fills the lowest marker still left,
    // so the calls must stay in the order of the numbers: width %7, height %8, outline %9, font
    // %10, icon size %11, its half %12, error %13. With the base metrics %11 is 48 and %12 is 24.
    // The component rules are joined on after their own markers are filled, and they come last
    // because the later of two equally specific rules wins.
    return QStringLiteral(
               "QWidget { color: %1; font-family: 'Manrope'; }"
               "QPushButton, QToolButton { min-width: %7px; min-height: %8px; border-radius: 20px; padding: 0 16px;"
               "  font-size: %10pt; font-weight: 600; background: transparent; color: %5; border: none; }"
               "QPushButton:hover, QToolButton:hover { background: %3; }"
               "QPushButton:disabled, QToolButton:disabled { color: %4; }"
               "QPushButton[variant=\"filled\"] { background: %5; color: %6; }"
               "QPushButton[variant=\"filled\"]:disabled { background: %3; color: %4; }"
               "QPushButton[variant=\"outlined\"] { border: 1px solid %9; }"
               "QPushButton[variant=\"card\"] { background: %2; border: 1px solid %9; border-radius: 12px;"
               "  padding: 12px 16px; text-align: left; color: %1; font-weight: 500; }"
               "QPushButton[variant=\"card\"]:hover { background: %3; }"
               "QPushButton[variant=\"segmentStart\"], QPushButton[variant=\"segmentMiddle\"],"
               "  QPushButton[variant=\"segmentEnd\"] { border: 1px solid %9; color: %1; }"
               "QPushButton[variant=\"segmentMiddle\"] { border-radius: 0; border-left: none; }"
               "QPushButton[variant=\"segmentStart\"] { border-top-right-radius: 0; border-bottom-right-radius: 0; }"
               "QPushButton[variant=\"segmentEnd\"] { border-top-left-radius: 0; border-bottom-left-radius: 0;"
               "  border-left: none; }"
               "QPushButton[variant=\"segmentStart\"]:checked, QPushButton[variant=\"segmentMiddle\"]:checked,"
               "  QPushButton[variant=\"segmentEnd\"]:checked {"
               "  background: %5; color: %6; }"
               "QPushButton[variant=\"icon\"], QToolButton[variant=\"icon\"] { min-width: %11px; max-width: %11px; "
               "min-height: %11px;"
               "  max-height: %11px; padding: 0; border-radius: %12px; color: %4; }"
               "QLineEdit { background: %2; border: none; border-bottom: 1px solid transparent;"
               "  border-radius: 8px; padding: 12px; min-height: 24px; selection-background-color: %5; }"
               "QLineEdit:focus { border: 1px solid %5; }"
               // A ring on the control the keyboard is on, drawn inside it so nothing moves.
               "QPushButton:focus, QToolButton:focus { outline: 2px solid %1; outline-radius: 20px; }"
               "QPushButton[variant=\"filled\"]:focus { outline-color: %6; }"
               "QPushButton[variant=\"icon\"]:focus, QToolButton[variant=\"icon\"]:focus { outline-radius: %12px; }"
               "QPushButton[variant=\"card\"]:focus { outline-radius: 12px; }"
               "QMenu, QDialog { background: %2; border-radius: 12px; }"
               "QDialog[role=\"dismissible\"] { border: 1px solid %9; }"
               "QDialog QLineEdit { background: %3; }"
               "QMenu::item { padding: 10px 16px; } QMenu::item:selected { background: %3; }"
               "QProgressBar { background: %3; border: none; max-height: 3px; }"
               "QProgressBar::chunk { background: %5; }"
               "QLabel[role=\"muted\"] { color: %4; } QLabel[role=\"error\"] { color: %13; }")
               .arg(c(p.text), c(p.surface), c(p.surfaceHigh), c(p.muted), c(p.accent), c(p.onAccent))
               .arg(m.buttonMinWidth)
               .arg(m.buttonMinHeight)
               .arg(c(p.outline))
               .arg(m.controlFontPoints)
               .arg(m.iconButtonSize)
               .arg(m.iconButtonSize / 2)
               .arg(c(p.error)) +
           componentStyleSheet(p);
}

void FvTheme::applyBase(QApplication& app) {
    const FvPalette& p = palette();
    // Fusion draws from the palette on every platform, so parts that the style sheet leaves alone
    // still take the colours set below. The application takes ownership of the style.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette qp;
    qp.setColor(QPalette::Window, p.background);
    qp.setColor(QPalette::WindowText, p.text);
    qp.setColor(QPalette::Base, p.surface);
    qp.setColor(QPalette::AlternateBase, p.surfaceHigh);
    qp.setColor(QPalette::Text, p.text);
    qp.setColor(QPalette::Button, p.surface);
    qp.setColor(QPalette::ButtonText, p.text);
    qp.setColor(QPalette::Highlight, p.accent);
    qp.setColor(QPalette::HighlightedText, p.onAccent);
    qp.setColor(QPalette::ToolTipBase, p.surfaceHigh);
    qp.setColor(QPalette::ToolTipText, p.text);
    qp.setColor(QPalette::PlaceholderText, p.muted);
    // setColor without a group writes the role for all groups, so the Disabled colours must come
    // after the general ones or they would be overwritten.
    qp.setColor(QPalette::Disabled, QPalette::Text, p.muted);
    qp.setColor(QPalette::Disabled, QPalette::ButtonText, p.muted);
    app.setPalette(qp);
    QFont font(fontFamily());
    font.setPointSize(11);
    app.setFont(font);
    app.setStyleSheet(styleSheet(base()));
}
