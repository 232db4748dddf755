#pragma once
// A round button that shows one Material Icons glyph, with its label as tooltip and accessible name.

#include <QString>

class QPushButton;
class QWidget;

QPushButton* fvIconButton(const QString& objectName, const QString& glyph, const QString& label, int glyphSize,
                          QWidget* parent);
