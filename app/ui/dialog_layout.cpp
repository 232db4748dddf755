#include "ui/dialog_layout.h"

#include "ui/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QVBoxLayout* dialogColumn(QDialog& dialog, const QString& title, int spacing) {
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(title);
    dialog.setModal(true);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    auto* heading = new QLabel(title, &dialog);
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    column->addWidget(heading);
    return column;
}

QHBoxLayout* dialogActions(QVBoxLayout& column) {
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    column.addLayout(actions);
    return actions;
}

QLabel* wrappedLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* line = new QLabel(text, parent);
    line->setObjectName(objectName);
    line->setWordWrap(true);
    return line;
}
