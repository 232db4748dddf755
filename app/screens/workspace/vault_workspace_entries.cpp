// The workspace's entry operations: the details panel and what it chose, the editor, and trash and
// restore after a confirmation.

#include "screens/entries/entry_details.h"
#include "screens/entries/entry_editor.h"
#include "screens/workspace/vault_workspace.h"
#include "session/sharing_client.h"

#include <memory>

// The panel only reports a choice: its result code picks the follow-up, which starts after the
// panel has closed, so the two dialogs never overlap. A result matching no case ends the method
// with nothing done.
QCoro::Task<void> VaultWorkspace::details(Json item) {
    QPointer self{this};
    const bool changeable = !m_offline && Workspace::editable(item);
    auto* shown = new EntryDetails(item, m_workspace->source(item), changeable, m_clipboard, this);
    // Opening a site leaves the panel up, so it arrives as a signal rather than a result code. The
    // address is captured by value because the operation may outlive the signal's argument, and
    // the task can be dropped because perform keeps failures in the error line.
    connect(shown, &EntryDetails::siteOpenRequested, this,
            [this](const QString& address) { perform([this, address] { return m_session.openSite(address); }); });
    const int action = co_await dialog(shown);
    // The workspace can be destroyed while the dialog is awaited; from here on every branch uses
    // its members.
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
    case EntryDetails::EraseForever:
        co_await eraseForever(std::move(item));
        break;
    case EntryDetails::Share:
        co_await share(std::move(item));
        break;
    case EntryDetails::Members:
        // The collection is looked up only now, so one that vanished while the panel was open is
        // skipped. members takes its Json by value, so the pointer into the list need not stay
        // valid while it runs.
        if (const Json* found = collectionWithId(m_workspace->sharing().collections(), jsonText(item, "collection")))
            co_await members(*found);
        break;
    case EntryDetails::Favorite: {
        VaultSession::Operation favorite = [this, item] { return m_workspace->toggleFavorite(item); };
        co_await perform(favorite);
        break;
    }
    default:
        break;
    }
}

QCoro::Task<void> VaultWorkspace::edit(std::optional<Json> item) {
    const std::optional<Json> target = m_workspace->editTarget(item);
    // No id: the editor treats it as new.
    Json editing = item ? *item : Json{{"data", m_workspace->newEntryRecord()}};
    // Stays empty when there is no target, and save receives that emptiness as it is.
    const std::optional<QString> collectionId = target ? std::optional(jsonText(*target, "id")) : std::nullopt;
    // Saving from the editor brings an entry back from the trash: deleted stays false.
    EntryEditor::OnSave onSave = [this, item, collectionId](Json record) {
        return m_workspace->save(std::move(record), item, collectionId);
    };
    DevicePreferences preferences(m_session.settings().supportDirectory);
    auto* editor = new EntryEditor(std::move(editing), m_workspace->folders(), target, m_session.crypto(),
                                   std::move(preferences), onSave, this);
    // Opened from "Saúde das senhas", the password is what needs changing.
    if (m_workspace->scope() == u"health") editor->startAt(QStringLiteral("password"));
    co_await dialog(editor);
}

namespace {

// A free coroutine, not a coroutine lambda: its parameters are copied into its own frame, whereas
// a lambda's captures would die with the closure.
QCoro::Task<void> keepRecord(std::shared_ptr<std::optional<Json>> kept, Json record) {
    *kept = std::move(record);
    co_return;
}

} // namespace

QCoro::Task<std::optional<Json>> VaultWorkspace::askToSaveLogin(QString site, Json record) {
    QPointer self{this};
    const bool wanted = co_await confirm(
        QStringLiteral("Salvar acesso para %1?").arg(site),
        QStringLiteral("O navegador enviou um acesso para guardar no cofre. Confira os dados antes de salvar."),
        QStringLiteral("Salvar"));
    // Declining and losing the workspace both answer nothing, before any editor is built.
    if (!self || !wanted) co_return std::nullopt;
    // The editor's save only keeps the record: the bridge stores it and tells the browser.
    auto kept = std::make_shared<std::optional<Json>>();
    EntryEditor::OnSave onSave = [kept](Json saved) { return keepRecord(kept, std::move(saved)); };
    auto* editor = new EntryEditor(Json{{"data", std::move(record)}}, m_workspace->folders(), std::nullopt,
                                   m_session.crypto(), DevicePreferences(m_session.settings().supportDirectory),
                                   onSave, this);
    co_await dialog(editor);
    // Still empty if the editor closed without saving. Only the local pointer is read here, so
    // this holds even if the workspace is gone.
    co_return *kept;
}

QCoro::Task<void> VaultWorkspace::remove(Json item) {
    QPointer self{this};
    // Read once, before asking, so the operation run later matches the question shown. An entry
    // with deleted set gets "Restaurar acesso" and then restore.
    const bool deleted = jsonFlag(jsonMember(item, "deleted"));
    const bool isFolder = jsonText(jsonMember(item, "data"), "kind") == u"folder";
    // A folder never goes to the trash as entries do: it is gone, and its entries stay.
    const QString title = isFolder  ? QStringLiteral("Excluir pasta?")
                          : deleted ? QStringLiteral("Restaurar acesso")
                                    : QStringLiteral("Mover para a lixeira");
    const QString text = isFolder  ? QStringLiteral("Os acessos dela passam para Sem pasta.")
                         : deleted ? QStringLiteral("O acesso voltará ao cofre.")
                                   : QStringLiteral("O acesso ficará na lixeira e poderá ser restaurado.");
    const bool confirmed = co_await confirm(title, text, isFolder ? QStringLiteral("Excluir") : QStringLiteral("Confirmar"));
    if (!self || !confirmed) co_return;
    // Folders take this path too: isFolder changes only the wording, so a folder not marked
    // deleted goes through moveToTrash.
    VaultSession::Operation flip = [this, item, deleted] {
        return deleted ? m_workspace->restore(item) : m_workspace->moveToTrash(item);
    };
    co_await perform(flip);
}
