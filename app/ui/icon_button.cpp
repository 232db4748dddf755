/*
 * Makes a button without text, so the label given as accessible name is what identifies it. The
 * glyph is drawn at the same size as the icon area.
 */
#include "ui/icon_button.h"

#include "ui/theme.h"

#include <QPushButton>

QPushButton* fvIconButton(const QString& objectName, const QString& glyph, const QString& label, int glyphSize,
                          QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setIcon(FvTheme::glyph(glyph, glyphSize, FvTheme::palette().muted));
    button->setIconSize(QSize(glyphSize, glyphSize));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setProperty("variant", QStringLiteral("icon"));
    return button;
}
