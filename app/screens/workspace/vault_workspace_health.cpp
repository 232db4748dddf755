// "Saúde das senhas" in the workspace: the report's headings and entries as one list, an entry
// opened by a click, and "Ignorar" from a row's right-click menu.

#include "screens/workspace/password_health_delegate.h"
#include "screens/workspace/password_health_model.h"
#include "screens/workspace/vault_workspace.h"
#include "ui/row_list.h"

#include <QListView>
#include <QMenu>
#include <QStackedWidget>

QWidget* VaultWorkspace::buildHealthView() {
    m_healthModel = new PasswordHealthModel([this](const Json& item) { return m_workspace->source(item); }, this);
    m_healthList =
        fvRowList(QStringLiteral("healthList"), QStringLiteral("Saúde das senhas"), m_healthModel, m_listArea);
    m_healthList->setItemDelegate(new PasswordHealthDelegate(m_healthList));
    connect(m_healthList, &QListView::customContextMenuRequested, this, &VaultWorkspace::showHealthMenu);
    connect(m_healthList, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const Json* item = m_healthModel->itemAt(index.row())) details(*item);
    });
    connect(m_healthList, &QListView::activated, m_healthList, &QListView::clicked);
    return m_healthList;
}

void VaultWorkspace::drawHealth() {
    // Away from the view its rows are emptied: they point into a report the next change replaces.
    if (m_workspace->scope() == u"health")
        m_healthModel->setReport(m_workspace->passwordHealth());
    else if (m_healthModel->rowCount() > 0)
        m_healthModel->clear();
}

void VaultWorkspace::showHealthMenu(const QPoint& position) {
    const QModelIndex index = m_healthList->indexAt(position);
    const Json* found = index.isValid() ? m_healthModel->itemAt(index.row()) : nullptr;
    if (!found) return;
    const Json item = *found;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("healthMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Abrir"), [this, item] { details(item); })->setObjectName(QStringLiteral("open"));
    // The flag is kept in the record, so it needs a save where the entry is stored.
    if (!m_offline && Workspace::editable(item))
        menu->addAction(QStringLiteral("Ignorar"),
                        [this, item] { perform([this, item] { return m_workspace->ignoreInHealth(item); }); })
            ->setObjectName(QStringLiteral("ignore"));
    menu->popup(m_healthList->viewport()->mapToGlobal(position));
}
