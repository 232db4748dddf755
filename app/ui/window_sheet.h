#pragma once
// Helpers for the large dialogs that sit over the app's window like a sheet: sized from the
// window, centred on it, with a scrolling body that shows the dialog's own surface.

#include <QSize>
#include <QString>

class QScrollArea;
class QWidget;

// Sizes dialog to at most maxWidth and heightShare of its window's height, keeping margin from
// the window's edges, and centres it on the window. A dialog without a parent stays as it is.
void placeOverWindow(QWidget& dialog, int maxWidth, double heightShare, int margin);

// A frameless, vertically scrolling area for a dialog's body.
QScrollArea* sheetScrollArea(const QString& objectName, QWidget* parent);
