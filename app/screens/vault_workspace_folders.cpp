// The workspace's folder dialog: a new folder, a shared folder, or a new name for a folder.

#include "core/failures.h"
#include "screens/folder_dialog.h"
#include "screens/vault_workspace.h"
#include "vault/entry.h"

QCoro::Task<void> VaultWorkspace::newFolder(std::optional<Json> folder) {
    QPointer self{this};
    const QString current = folder ? jsonText(jsonMember(*folder, "data"), "title") : QString();
    QPointer<FolderDialog> asking = new FolderDialog(current, !folder, this);
    const int result = co_await dialog(asking);
    if (!self || !asking || result != QDialog::Accepted) co_return;
    const QString name = asking->name();
    const bool shared = asking->isShared();
    VaultSession::Operation save = [this, name, shared, folder] { return saveFolder(name, shared, folder); };
    co_await perform(save);
}

QCoro::Task<void> VaultWorkspace::saveFolder(QString name, bool shared, std::optional<Json> folder) {
    if (name.isEmpty()) throw MessageFailure(QStringLiteral("Informe o nome da pasta."));
    if (shared) {
        co_await createCollection(name, std::nullopt);
        co_return;
    }
    // A rename keeps the folder's id and every other key of its record.
    Json record = folder ? jsonMember(*folder, "data") : Json::object();
    record["kind"] = "folder";
    record["title"] = name.toStdString();
    const VaultSession::SaveCallback save = m_session.saveCallback();
    co_await save(normalizeEntry(record), std::move(folder), false);
}
