/*
 * Builds a fixed-width modal dialog that shows one fingerprint to be compared by eye with another
 * person's; everything happens in the constructor, and since nothing is asked of the person,
 * closing is the one outcome.
 */
#include "screens/identity_dialog.h"

#include "ui/fingerprint_label.h"
#include "ui/text_button.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

IdentityDialog::IdentityDialog(const QString& fingerprint, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("identityDialog"));
    const QString title = QStringLiteral("Minha identidade");
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    column->addWidget(heading);
    auto* text = new QLabel(
        QStringLiteral("Compare este código com quem vai compartilhar com você. É o mesmo nos seus aparelhos."), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(new FvFingerprintLabel(fingerprint, this));

    // Made without a parent because addLayout() below hands it to the column, which then owns it.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* close = textButton(QStringLiteral("close"), QStringLiteral("Fechar"), QString(), this);
    actions->addWidget(close);
    column->addSpacing(4);
    column->addLayout(actions);
    // There is nothing to accept here, so the button ends the dialog with the same Rejected result
    // as Esc.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
