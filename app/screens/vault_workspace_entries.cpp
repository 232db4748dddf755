// The workspace's entry operations: the details panel and what it chose, the editor, trash and
// restore, and storing a record where it belongs.

#include "screens/entry_details.h"
#include "screens/entry_editor.h"
#include "screens/vault_workspace.h"
#include "session/sharing_client.h"
#include "vault/entry.h"

namespace {

bool isShared(const Json& item) {
    return jsonMember(item, "collection").is_string();
}

} // namespace

bool VaultWorkspace::editable(const Json& item) {
    return !isShared(item) || jsonText(item, "permission") != u"view";
}

QCoro::Task<void> VaultWorkspace::details(Json item) {
    QPointer self{this};
    const int action = co_await dialog(new EntryDetails(item, source(item), !m_offline && editable(item), this));
    if (!self) co_return;
    switch (action) {
    case EntryDetails::Edit: {
        std::optional<Json> editing = std::move(item);
        co_await edit(std::move(editing));
        break;
    }
    case EntryDetails::Delete:
        co_await remove(std::move(item));
        break;
    case EntryDetails::Share:
        co_await share(std::move(item));
        break;
    case EntryDetails::Members:
        if (const Json* found = collectionWithId(m_sharing->collections(), jsonText(item, "collection")))
            co_await members(*found);
        break;
    case EntryDetails::Favorite: {
        Json record = jsonMember(item, "data");
        record["favorite"] = !jsonFlag(jsonMember(record, "favorite"));
        // It stays where it is: a favourite in the trash is still in the trash.
        const bool deleted = jsonFlag(jsonMember(item, "deleted"));
        VaultSession::Operation favorite = [this, record, item, deleted] {
            return persist(record, item, std::nullopt, deleted);
        };
        co_await perform(favorite);
        break;
    }
    default:
        break;
    }
}

QCoro::Task<void> VaultWorkspace::edit(std::optional<Json> item) {
    std::optional<Json> target;
    if (item && isShared(*item)) {
        if (const Json* found = collectionWithId(m_sharing->collections(), jsonText(*item, "collection")))
            target = *found;
    } else if (const Json* selected = collection()) {
        target = *selected;
    }
    Json editing;
    if (item) {
        editing = *item;
    } else {
        // No id: the editor treats it as new. It starts in the folder on screen.
        const Json* selected = folder();
        editing["data"] = normalizeEntry(Json{{"folder_id", selected ? jsonMember(*selected, "id") : Json("")}});
    }
    const std::optional<QString> cid = target ? std::optional(jsonText(*target, "id")) : std::nullopt;
    // Saving from the editor brings an entry back from the trash: deleted stays false.
    EntryEditor::OnSave onSave = [this, item, cid](Json record) { return persist(std::move(record), item, cid); };
    co_await dialog(new EntryEditor(std::move(editing), folders(), target, m_session.crypto(), onSave, this));
}

QCoro::Task<void> VaultWorkspace::remove(Json item) {
    QPointer self{this};
    const Json& record = jsonMember(item, "data");
    const bool deleted = jsonFlag(jsonMember(item, "deleted"));
    const bool isFolder = jsonText(record, "kind") == u"folder";
    const QString title = deleted ? QStringLiteral("Restaurar acesso") : QStringLiteral("Mover para a lixeira");
    const QString text = isFolder  ? QStringLiteral("Os acessos serão mantidos e aparecerão em Sem pasta.")
                         : deleted ? QStringLiteral("O acesso voltará ao cofre.")
                                   : QStringLiteral("O acesso ficará na lixeira e poderá ser restaurado.");
    const bool confirmed = co_await confirm(title, text);
    if (!self || !confirmed) co_return;
    // Only the deleted state flips; the record is stored as it is.
    VaultSession::Operation flip = [this, record, item, deleted] {
        return persist(record, item, std::nullopt, !deleted);
    };
    co_await perform(flip);
    // A removed folder's entries keep their folder id, which now names no live folder.
    if (!self || !isFolder) co_return;
    m_scope = QStringLiteral("unfiled");
    redraw();
}

QCoro::Task<void> VaultWorkspace::persist(Json record, std::optional<Json> item, std::optional<QString> cid,
                                          bool deleted) {
    QPointer self{this};
    const std::optional<QString> target = item && isShared(*item) ? std::optional(jsonText(*item, "collection")) : cid;
    if (target) {
        co_await m_sharing->save(std::move(record), std::move(item), *target, deleted);
        if (!self) co_return;
        co_await refreshSharing();
    } else {
        const VaultSession::SaveCallback save = m_session.saveCallback();
        co_await save(std::move(record), std::move(item), deleted);
    }
    if (self) redraw();
}
