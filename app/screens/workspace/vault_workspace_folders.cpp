// The workspace's folder dialog: a new folder, a shared folder, or a new name for a folder.

#include "screens/entries/folder_dialog.h"
#include "screens/workspace/vault_workspace.h"

QCoro::Task<void> VaultWorkspace::newFolder(std::optional<Json> folder) {
    QPointer self{this};
    const QString current = folder ? jsonText(jsonMember(*folder, "data"), "title") : QString();
    QPointer<FolderDialog> asking = new FolderDialog(current, !folder, this);
    const int result = co_await dialog(asking);
    if (!self || !asking || result != QDialog::Accepted) co_return;
    const QString name = asking->name();
    const bool shared = asking->isShared();
    VaultSession::Operation save = [this, name, shared, folder] {
        return m_workspace->saveFolder(name, shared, folder);
    };
    co_await perform(save);
}
