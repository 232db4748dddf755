/*
 * Shows one code under a text asking the user to compare it, with a button that closes the dialog
 * and no answer to hand back.
 */
#include "screens/sharing/identity_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/fingerprint_label.h"
#include "ui/text_button.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

IdentityDialog::IdentityDialog(const QString& fingerprint, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("identityDialog"));
    // With the width fixed, the wrapped text can only grow downwards.
    setFixedWidth(kWidth);
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Minha identidade"));
    auto* text = new QLabel(
        QStringLiteral("Compare este código com quem vai compartilhar com você. É o mesmo nos seus aparelhos."), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(new FvFingerprintLabel(fingerprint, this));

    QPushButton* close = textButton(QStringLiteral("close"), QStringLiteral("Fechar"), QString(), this);
    column->addSpacing(4);
    dialogActions(*column)->addWidget(close);
    // There is nothing to confirm, so closing is a rejection, the same result Escape gives.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
