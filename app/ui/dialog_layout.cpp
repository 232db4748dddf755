/*
 * Sets up a dialog's column, heading, action row and wrapped text, and keeps the dialog tall
 * enough for them. An event filter owned by the dialog measures the layout again at each layout
 * request, so text that appears or wraps later makes the dialog grow.
 */
#include "ui/dialog_layout.h"

#include "ui/theme.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Word-wrapped text needs a height that depends on the width, which a layout's minimum size does
// not say: the dialog is sized from its layout's height for its width each time the layout asks.
class GrowsWithContent final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) fit(*static_cast<QWidget*>(watched));
        // The request is only observed; the dialog must still handle it.
        return false;
    }

private:
    static void fit(QWidget& dialog) {
        QLayout* layout = dialog.layout();
        if (!layout) return;
        // Applies pending layout changes first, so that the measurement includes them.
        layout->activate();
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog.width())
                                                       : layout->totalMinimumSize().height();
        // The dialog only grows: if the need falls from 430 to 400, the minimum drops but the
        // height stays 430.
        dialog.setMinimumHeight(needed);
        if (dialog.height() < needed) dialog.resize(dialog.width(), needed);
    }
};

} // namespace

void growWithContent(QDialog& dialog) {
    dialog.installEventFilter(new GrowsWithContent(&dialog));
}

QVBoxLayout* dialogColumn(QDialog& dialog, const QString& title, int spacing) {
    growWithContent(dialog);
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
    // The stretch comes first, so buttons added later are pushed to the right end.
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
