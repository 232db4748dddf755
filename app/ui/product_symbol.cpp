/*
 * Scales the embedded image to fit the square without distorting it, and fixes the label to that
 * size.
 */
#include "ui/product_symbol.h"

#include <QLabel>
#include <QPixmap>

QLabel* productSymbol(int size, QWidget* parent) {
    auto* symbol = new QLabel(parent);
    symbol->setPixmap(QPixmap(QStringLiteral(":/assets/simbolo.png"))
                          .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    symbol->setFixedSize(size, size);
    return symbol;
}
