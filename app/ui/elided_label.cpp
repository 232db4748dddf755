#include "ui/elided_label.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <QtMath>

FvElidedLabel::FvElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    // What is cut is a name or an address, never markup.
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void FvElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    // Assistive technology reads the whole text, not the cut one.
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize FvElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // Rounded up: the cut compares the text's fractional width, so a width rounded down to the
    // nearest pixel would cut a text that fits.
    const int textWidth = qCeil(QFontMetricsF(font()).horizontalAdvance(m_fullText));
    return {textWidth + m.left() + m.right(), QLabel::sizeHint().height()};
}

QSize FvElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(), QLabel::sizeHint().height()};
}

void FvElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void FvElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The style sheet may set the font after construction; the cut depends on it.
    if (event->type() == QEvent::FontChange) {
        elide();
        updateGeometry();
    }
}

void FvElidedLabel::elide() {
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, contentsRect().width()));
}
