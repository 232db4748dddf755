// The trash emptied for good, one entry or all of them. What is erased is overwritten by a record
// that holds nothing of the entry, so every device drops it at its next sync. The server's change
// log keeps the earlier sealed versions, as it keeps them after every edit, readable only with the
// vault key.

#include "session/workspace.h"

#include "core/failures.h"
#include "vault/entry.h"

#include <QPointer>

std::vector<Json> Workspace::erasableTrash() {
    EntryFilter trash;
    trash.scope = QStringLiteral("trash");
    std::vector<Json> items;
    for (const Json* item : index().select(trash))
        if (editable(*item)) items.push_back(*item);
    return items;
}

QCoro::Task<void> Workspace::eraseForever(Json item) {
    if (!jsonFlag(jsonMember(item, "deleted")))
        throw MessageFailure(QStringLiteral("Só acessos na lixeira podem ser excluídos para sempre."));
    if (!editable(item)) throw MessageFailure(QStringLiteral("Você só pode ver este acesso."));
    Json erased = normalizeEntry(Json{{"kind", "erased"}});
    co_await save(std::move(erased), std::move(item), std::nullopt, true);
}

QCoro::Task<void> Workspace::emptyTrash() {
    QPointer self{this};
    // Copies: each erase syncs, which rebuilds the index.
    std::vector<Json> items = erasableTrash();
    for (Json& item : items) {
        co_await eraseForever(std::move(item));
        if (!self) co_return;
    }
}
