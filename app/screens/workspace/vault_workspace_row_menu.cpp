// The right-click menu of a row: what the details panel offers, without opening it.

#include "core/failures.h"
#include "screens/workspace/entry_list_model.h"
#include "screens/workspace/vault_workspace.h"
#include "ui/secret_clipboard.h"
#include "vault/otp.h"

#include <QListView>
#include <QMenu>

namespace {

// The entry's first site, else its address.
QString firstSite(const Json& record) {
    // Sites with an empty address are skipped: for sites "", "b" the result is "b". The record's
    // own "url" is used when no site has an address.
    for (const Json& site : jsonMember(record, "uris"))
        if (const QString uri = jsonText(site, "uri"); !uri.isEmpty()) return uri;
    return jsonText(record, "url");
}

} // namespace

// Builds the menu for the row under the pointer; a click on empty space opens nothing. Which
// actions appear depends on the fields the entry has and on whether it can be changed now.
void VaultWorkspace::showRowMenu(const QPoint& position) {
    const QModelIndex index = m_list->indexAt(position);
    const Json* found = index.isValid() ? m_model->itemAt(index.row()) : nullptr;
    if (!found) return;
    // A copy, because popup() returns at once and the actions run later, when the model may
    // already hold other rows. The actions capture this copy or plain strings, not the record
    // reference below, which ends with this function.
    const Json item = *found;
    const Json& record = jsonMember(item, "data");
    const bool changeable = !m_offline && Workspace::editable(item);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [menu](const QString& text, const char* name, auto action) {
        QAction* added = menu->addAction(text, action);
        added->setObjectName(QString::fromLatin1(name));
        return added;
    };
    if (!jsonText(record, "username").isEmpty())
        add(QStringLiteral("Copiar usuário"), "copyUsername", [this, item] { copyMember(item, "username", false); });
    if (!jsonText(record, "password").isEmpty())
        add(QStringLiteral("Copiar senha"), "copyPassword", [this, item] { copyMember(item, "password", true); });
    // The action keeps the key and works out the code when clicked, since a code computed while
    // the menu was being built could have expired by then.
    if (const QString key = jsonText(record, "totp"); !key.isEmpty())
        add(QStringLiteral("Copiar código"), "copyCode", [this, key] {
            // The failure is caught here and shown as the workspace's error; an exception must not
            // travel out through Qt's signal delivery.
            try {
                m_clipboard.copySecret(totp(key).code);
            } catch (const Failure& failure) {
                m_error = failure.text();
                redraw();
            }
        });
    if (const QString site = firstSite(record); !site.isEmpty())
        add(QStringLiteral("Abrir site"), "openSite", [this, site] {
            perform([this, site] { return m_session.openSite(site); });
        });
    // Offline, or for an entry that cannot be edited, the menu ends with the copy and open actions
    // above.
    if (changeable) {
        menu->addSeparator();
        add(QStringLiteral("Editar"), "edit", [this, item] { edit(item); });
        add(jsonFlag(jsonMember(record, "favorite")) ? QStringLiteral("Remover dos favoritos")
                                                      : QStringLiteral("Favorito"),
            "favorite", [this, item] { perform([this, item] { return m_workspace->toggleFavorite(item); }); });
        // An entry whose "collection" is a string belongs to a collection and gets no folder
        // submenu.
        if (!jsonMember(item, "collection").is_string()) {
            QMenu* folders = menu->addMenu(QStringLiteral("Mover para pasta"));
            folders->setObjectName(QStringLiteral("moveMenu"));
            const QString current = jsonText(record, "folder_id");
            // Capturing current by reference works because moveTo is called only while this
            // function runs. The inner action outlives it, so it copies the item and the folder
            // id.
            const auto moveTo = [this, item, folders, &current](const QString& title, const QString& folderId) {
                QAction* target = folders->addAction(title, [this, item, folderId] {
                    perform([this, item, folderId] { return m_workspace->moveToFolder(item, folderId); });
                });
                target->setObjectName(QStringLiteral("moveTo:") + folderId);
                // The folder the entry is already in is greyed out. If "folder_id" reads as empty,
                // that is "Sem pasta", whose id is the empty string.
                target->setEnabled(folderId != current);
            };
            moveTo(QStringLiteral("Sem pasta"), QString());
            for (const Json& folder : m_workspace->folders())
                moveTo(jsonText(jsonMember(folder, "data"), "title"), jsonText(folder, "id"));
        }
        // Both labels lead to the same remove(item); the "deleted" flag picks the wording here.
        // Permanent erasure is added only for an entry already in the trash.
        add(jsonFlag(jsonMember(item, "deleted")) ? QStringLiteral("Restaurar") : QStringLiteral("Excluir"), "delete",
            [this, item] { remove(item); });
        if (jsonFlag(jsonMember(item, "deleted")))
            add(QStringLiteral("Excluir para sempre"), "eraseForever", [this, item] { eraseForever(item); });
    }
    // The position is relative to the list's viewport, as indexAt() above also expects, so it is
    // mapped to the screen from there.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}
