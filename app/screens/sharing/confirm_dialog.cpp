/*
 * Lays out a titled text above a cancel and a confirming button, all in the constructor; the
 * answer reaches the caller as the dialog's accepted or rejected result. When a fingerprint is
 * passed, its label and a check box go between the text and the buttons, and the box decides
 * whether the confirming button works.
 */
#include "screens/sharing/confirm_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/fingerprint_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& button,
                             const std::optional<QString>& fingerprint, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    QVBoxLayout* column = dialogColumn(*this, title);
    auto* body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("text"));
    body->setWordWrap(true);
    // It names people by the addresses the server gives.
    body->setTextFormat(Qt::PlainText);
    column->addWidget(body);

    // Both buttons are made before the optional block, which needs the confirming one to connect
    // to, but they join the layout after it and so sit below the check box.
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancelar"));
    auto* accept = new QPushButton(button, this);
    accept->setObjectName(QStringLiteral("accept"));
    accept->setAccessibleName(button);
    accept->setProperty("variant", QStringLiteral("filled"));
    if (fingerprint) {
        auto* code = new FvFingerprintLabel(*fingerprint, this);
        column->addWidget(code);
        auto* checked = new QCheckBox(QStringLiteral("Conferi o código com a pessoa correta."), this);
        checked->setObjectName(QStringLiteral("checked"));
        checked->setAccessibleName(checked->text());
        column->addWidget(checked);
        // toggled fires on a change, not for the initial unticked state, so the button has to
        // start disabled here. From then on it follows the box both ways: unticking disables it
        // again.
        accept->setEnabled(false);
        connect(checked, &QCheckBox::toggled, accept, &QPushButton::setEnabled);
    }
    QHBoxLayout* actions = dialogActions(*column);
    actions->addWidget(cancel);
    actions->addWidget(accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}
