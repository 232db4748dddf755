#pragma once
// A list of painted rows as the workspace shows them: no frame, scrolled by the pixel, rows lit
// under the pointer rather than selected, every row of one height, and a right-click menu of the
// caller's own (customContextMenuRequested). A row opens with activated: a click, Enter, or the
// row's action through the accessibility interface.

class QAbstractItemModel;
class QListView;
class QString;
class QWidget;

QListView* fvRowList(const QString& objectName, const QString& label, QAbstractItemModel* model, QWidget* parent);
