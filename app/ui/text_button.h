#pragma once
// A push button with a text, named for tests and assistive technology, drawn in one of the theme's
// variants ("filled", "outlined", "text", or the default). It never becomes a dialog's default
// button on its own, so Enter in a field does only what the dialog chose.

#include <QString>

class QPushButton;
class QWidget;

QPushButton* textButton(const QString& objectName, const QString& text, const QString& variant, QWidget* parent);
