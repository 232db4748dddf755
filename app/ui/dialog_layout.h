#pragma once
// The layout the app's dialogs share: the title as window title, accessible name and bold heading
// over a column with the dialog's margins, and the actions in a row at the right end.

#include <QString>

class QDialog;
class QHBoxLayout;
class QVBoxLayout;

// Makes dialog modal, titles it and answers its column, the heading already in it.
QVBoxLayout* dialogColumn(QDialog& dialog, const QString& title, int spacing = 12);
// Appends a row for the actions to column, right-aligned, and answers it.
QHBoxLayout* dialogActions(QVBoxLayout& column);
