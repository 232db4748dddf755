#pragma once
// The one place where Ferrovane's look is defined: a dark palette with a single green accent,
// Manrope, rounded filled controls. Screens ask the theme; they never hold colours of their own.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

struct FvPalette {
    QColor background{0x12, 0x15, 0x14};
    QColor surface{0x1b, 0x20, 0x1e};     // cards, inputs, menus
    QColor surfaceHigh{0x25, 0x2b, 0x29}; // hovered and pressed surfaces
    QColor outline{0x3a, 0x42, 0x3f};     // thin borders and dividers
    QColor text{0xe6, 0xea, 0xe8};
    QColor muted{0x9a, 0xa5, 0xa1};
    QColor accent{0x3d, 0xdc, 0x84}; // the single green accent
    QColor onAccent{0x05, 0x21, 0x12};
    QColor error{0xff, 0x8a, 0x80};
    QColor favorite{0xff, 0xc1, 0x07}; // the amber of a favourite's star
};

// Sizes that differ between the base theme and the denser workspace theme.
struct FvMetrics {
    int buttonMinWidth = 44;
    int buttonMinHeight = 48;
    int iconButtonSize = 48;
    int controlFontPoints = 14;
};

class FvTheme {
public:
    static const FvPalette& palette();
    static const FvMetrics& base();
    // The workspace variant: smaller text in buttons and menus and dense controls; compact is
    // true when the window is narrower than 600.
    static FvMetrics workspace(const FvMetrics& base, bool compact);

    static QString fontFamily() { return QStringLiteral("Manrope"); }
    // Sets a label's text size and weight, as titles, headings and footers use them.
    static void setTextStyle(QWidget& widget, int points, QFont::Weight weight = QFont::Normal);
    // The Material Icons font and a glyph by its ligature name ("visibility", "content_copy" …).
    static QFont iconFont(int pixelSize);
    static QString iconFontFamily() { return QStringLiteral("Material Icons"); }
    // A glyph of that font drawn in one colour, sized for the screen's pixel ratio, for labels
    // and buttons whose colour must not follow the style sheet.
    static QPixmap glyph(const QString& ligature, int pixelSize, const QColor& color);

    // Applies the dark base theme (font, palette, style sheet) to the whole application.
    static void applyBase(QApplication& app);
    // The style sheet for a screen using the given metrics.
    static QString styleSheet(const FvMetrics& metrics);
};
