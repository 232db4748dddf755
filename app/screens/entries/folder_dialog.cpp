/*
 * Extends the common name dialog with folder wording and, when creating, a checkbox in the slot
 * that options() offers. The name field, counter and buttons come from NameDialog.
 */
#include "screens/entries/folder_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

FolderDialog::FolderDialog(const QString& name, bool creating, QWidget* parent)
    : NameDialog(creating ? QStringLiteral("Nova pasta") : QStringLiteral("Editar pasta"),
                 QStringLiteral("Nome da pasta"), QStringLiteral("Salvar pasta"), name, parent) {
    setObjectName(QStringLiteral("folderDialog"));
    if (!creating) return;
    m_shared = new QCheckBox(QStringLiteral("Pasta compartilhada"), this);
    m_shared->setObjectName(QStringLiteral("shared"));
    m_shared->setAccessibleName(m_shared->text());
    options()->addWidget(m_shared);
    auto* later = new QLabel(QStringLiteral("Convide pessoas depois."), this);
    later->setProperty("role", QStringLiteral("muted"));
    later->setContentsMargins(28, 0, 0, 0);
    options()->addWidget(later);
}

bool FolderDialog::isShared() const {
    // After the constructor's early return m_shared is still null, so the pointer is tested before
    // the box is read.
    return m_shared && m_shared->isChecked();
}
