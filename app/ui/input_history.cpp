/*
 * Rewrites a field's text in place whenever it changes.
 */
#include "ui/input_history.h"

#include <QLineEdit>
#include <QSignalBlocker>

void forgetHistory(QLineEdit* input, const QString& text) {
    // Without this, the rewrite could set off textChanged handlers again.
    const QSignalBlocker quiet(input);
    // setText() moves the cursor to the end.
    const int cursor = input->cursorPosition();
    input->setText(text);
    input->setCursorPosition(cursor);
}

void keepNoHistory(QLineEdit* input) {
    QObject::connect(input, &QLineEdit::textChanged, input,
                     [input](const QString& typed) { forgetHistory(input, typed); });
}
