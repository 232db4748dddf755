/*
 * Either closes a dialog straight away or puts a question over it and lets the answer decide. The
 * question is a self-deleting child of the dialog, found again by its object name, so the dialog
 * itself records whether one is open.
 */
#include "ui/discard_question.h"

#include "ui/dialog_layout.h"
#include "ui/text_button.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kName = QStringLiteral("discardQuestion");
} // namespace

void closeOrAskToDiscard(QDialog& dialog, bool changed, const std::function<void()>& close) {
    if (!changed) {
        close();
        return;
    }
    // An answered question may linger hidden until its deferred deletion, so only a visible one
    // blocks a new one.
    for (const QDialog* asking : dialog.findChildren<QDialog*>(kName, Qt::FindDirectChildrenOnly))
        if (asking->isVisible()) return;
    auto* question = new QDialog(&dialog);
    question->setObjectName(kName);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* column = dialogColumn(*question, QStringLiteral("Descartar alterações?"));
    auto* text = new QLabel(QStringLiteral("O que você digitou aqui ainda não foi salvo."), question);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    column->addWidget(text);
    QPushButton* keep = textButton(QStringLiteral("keepEditing"), QStringLiteral("Continuar editando"), QString(),
                                   question);
    QPushButton* discard =
        textButton(QStringLiteral("discard"), QStringLiteral("Descartar"), QStringLiteral("filled"), question);
    // Enter keeps the typing: a key pressed once too often must not throw it away.
    keep->setDefault(true);
    QHBoxLayout* actions = dialogActions(*column);
    actions->addWidget(keep);
    actions->addWidget(discard);
    QObject::connect(keep, &QPushButton::clicked, question, &QDialog::reject);
    // The handler keeps its own copy of close, because the click comes after this function has
    // returned.
    QObject::connect(discard, &QPushButton::clicked, question, [question, close] {
        question->accept();
        close();
    });
    // Closed by other means (a lock), the dialog takes its question with it.
    QObject::connect(&dialog, &QDialog::finished, question, [question] {
        // After "Descartar" the question is already hidden when close() finishes the dialog, so it
        // is not rejected as well.
        if (question->isVisible()) question->reject();
    });
    question->open();
    keep->setFocus();
}
