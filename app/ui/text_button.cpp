/*
 * Builds the button in one call; the variant becomes a dynamic property that the style sheet's
 * attribute selectors match.
 */
#include "ui/text_button.h"

#include <QPushButton>

QPushButton* textButton(const QString& objectName, const QString& text, const QString& variant, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setProperty("variant", variant);
    button->setAutoDefault(false);
    return button;
}
