#pragma once
// The layout the app's dialogs share: the title as window title, accessible name and bold heading
// over a column with the dialog's margins, the actions in a row at the right end, and its lines of text.

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// Keeps dialog at least as tall as its content needs at its width, growing it when a line of text
// appears (an error under a field), so that nothing in it is ever clipped.
void growWithContent(QDialog& dialog);
// Makes dialog modal, titles it and answers its column, the heading already in it; it grows with
// its content.
QVBoxLayout* dialogColumn(QDialog& dialog, const QString& title, int spacing = 12);
// Appends a row for the actions to column, right-aligned, and answers it.
QHBoxLayout* dialogActions(QVBoxLayout& column);
// A word-wrapped line of text, named for tests.
QLabel* wrappedLabel(const QString& objectName, const QString& text, QWidget* parent);
