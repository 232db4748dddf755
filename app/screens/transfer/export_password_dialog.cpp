/*
 * Asks for one password and leaves trying it to the caller, who reads password() once the dialog
 * is accepted. The reason why an earlier password failed arrives in the constructor and is not
 * changed afterwards, so another attempt with a new reason takes a new dialog.
 */
#include "screens/transfer/export_password_dialog.h"

#include "transfer/sealed_export.h"
#include "ui/dialog_layout.h"
#include "ui/input_history.h"
#include "ui/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ExportPasswordDialog::ExportPasswordDialog(const QString& error, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("exportPasswordDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Exportação protegida"), 8);
    column->addWidget(wrappedLabel(QStringLiteral("explanation"),
                                   QStringLiteral("Digite a senha escolhida ao exportar este arquivo."), this));
    auto* caption = new QLabel(QStringLiteral("Senha da exportação"), this);
    caption->setProperty("role", QStringLiteral("caption"));
    column->addWidget(caption);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("exportPassword"));
    m_password->setAccessibleName(QStringLiteral("Senha da exportação"));
    m_password->setEchoMode(QLineEdit::Password);
    // The same limit as in the export dialog's password fields, so a password that could be typed
    // there fits here whole.
    m_password->setMaxLength(static_cast<int>(kMaxExportPassword));
    keepNoHistory(m_password);
    caption->setBuddy(m_password);
    column->addWidget(m_password);
    QLabel* errorLine = wrappedLabel(QStringLiteral("errorLine"), error, this);
    errorLine->setProperty("role", QStringLiteral("error"));
    // At the first attempt there is no error, and a hidden line takes no room in the column.
    errorLine->setVisible(!error.isEmpty());
    column->addWidget(errorLine);

    QPushButton* cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    QPushButton* open = textButton(QStringLiteral("open"), QStringLiteral("Abrir"), QStringLiteral("filled"), this);
    open->setDefault(true);
    QHBoxLayout* actions = dialogActions(*column);
    actions->addWidget(cancel);
    actions->addWidget(open);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, &QDialog::accept);
    m_password->setFocus();
}

// Still readable after accept, because closing the dialog leaves its field alive. It can be empty,
// as accept checks nothing.
QString ExportPasswordDialog::password() const {
    return m_password->text();
}
