#pragma once
// The one monospaced face of the app, for texts a person reads character by character or compares
// aloud (comparison and pairing codes, the recovery key, a revealed secret): "l", "I" and "1" must
// differ and groups must line up, whatever fonts the machine has.

#include <QColor>
#include <QString>

class QWidget;

// Chosen once: DejaVu Sans Mono when installed (the package depends on it), otherwise the first
// installed face whose letters really all have one width. Fontconfig's fixed-pitch flag alone is
// not trusted: some monospaced faces lack it, and icon fonts carry it.
QString monospaceFamily();

// Draws the widget's text in that face. In the widget's own style sheet, because the app's sheet
// names the text face for every widget and a sheet wins over setFont.
void setMonospaceText(QWidget& widget, int points, const QColor& color = QColor());
