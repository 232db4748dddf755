#pragma once
// Tool tips take any text that looks like markup as rich text, and the names and addresses they
// repeat come from entries and the server.

#include <QString>

// A tool tip that shows text exactly as it is; none for an empty text.
QString plainToolTip(const QString& text);
