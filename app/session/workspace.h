#pragma once
// The open vault as a person works in it, without a window: the entries indexed for listing, the
// scope selected, the shared collections through the sharing client it owns, and every operation
// on entries, folders and collections with the rules of where each lands. Any front end (the
// workspace screen, a command line) runs the same operations; each fails with the design's
// failures and leaves asking, confirming and showing to its caller.

#include "session/entry_index.h"
#include "session/vault_session.h"
#include "session/workspace_scopes.h"
#include "vault/password_health.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

class SharingClient;

class Workspace : public QObject {
    Q_OBJECT
public:
    // The session must hold the vault key and outlive the workspace.
    explicit Workspace(VaultSession& session, QObject* parent = nullptr);
    // The collection keys and the sharing identity go with the workspace.
    ~Workspace() override;

    VaultSession& session() const { return m_session; }
    SharingClient& sharing() const { return *m_sharing; }
    // Made offline, the workspace is read-only and has no collections.
    bool isOffline() const { return m_offline; }

    // The entries, indexed again whenever the session's items changed since the last look.
    const EntryIndex& index();
    const Json& personal() { return index().personal(); }
    const Json& folders() { return index().folders(); }

    const QString& scope() const { return m_scope; }
    void selectScope(QString scope);
    // Every scope in navigation order; the selected one falls back to "all" once it is gone (its
    // folder removed, its collection left).
    QList<WorkspaceScope> settleScopes();
    // The live folder or the collection selected, or null.
    const Json* folder();
    const Json* collection() const;
    // Where an entry lives, as its row shows it.
    QString source(const Json& item);
    // Whether an entry may be changed: personal ones always, shared ones unless view-only.
    static bool editable(const Json& item);
    // The collection an entry is edited in: its own for a shared entry, the selected collection for
    // a new one; none for the personal vault.
    std::optional<Json> editTarget(const std::optional<Json>& item) const;
    // A new entry's record: it starts in the folder selected.
    Json newEntryRecord();

    // "Saúde das senhas" over the personal and shared entries, made again only after they changed;
    // its pointers stay valid until then. It lives in memory only and goes with the workspace.
    const PasswordHealthReport& passwordHealth();
    // "Ignorar": the entry leaves the health view, wherever it is stored.
    QCoro::Task<void> ignoreInHealth(Json item);

    // Syncs the vault, then (online) reloads the shared collections.
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshSharing();

    // Stores record over item (or as a new entry) in item's collection, else in collectionId, else
    // in the personal vault.
    QCoro::Task<void> save(Json record, std::optional<Json> item, std::optional<QString> collectionId,
                           bool deleted = false);
    // Marks or unmarks a favourite where the entry is: a favourite in the trash stays there.
    QCoro::Task<void> toggleFavorite(Json item);
    // Moves an entry or a folder to the trash, or brings it back; the record is stored as it is. A
    // removed folder's entries keep its id, which names no live folder, so "unfiled" is selected.
    QCoro::Task<void> moveToTrash(Json item);
    QCoro::Task<void> restore(Json item);
    // The entries in the trash that this account may erase (view-only shared ones are not), by title.
    std::vector<Json> erasableTrash();
    // "Excluir para sempre": an entry in the trash keeps its id with a record that holds nothing
    // of it, which no device lists; it can never be restored.
    QCoro::Task<void> eraseForever(Json item);
    // "Esvaziar lixeira": erases every entry of erasableTrash().
    QCoro::Task<void> emptyTrash();
    // Moves a personal entry into a folder ("" for none), where it stays whatever else it is.
    QCoro::Task<void> moveToFolder(Json item, QString folderId);
    // Creates a personal folder (with none) or renames folder, keeping its id and every other key;
    // shared, a new empty collection of that name instead, selected once known.
    QCoro::Task<void> saveFolder(QString name, bool shared, std::optional<Json> folder);

    // Moves an entry or a folder's live entries into a new collection, selected once known.
    QCoro::Task<void> share(Json item);
    // Accepts an invitation once its owner's identity, compared by the person, is remembered.
    QCoro::Task<void> acceptInvitation(Json invitation);
    QCoro::Task<void> declineInvitation(QString invitationId);
    QCoro::Task<void> invite(Json collection, QString email, QString permission);
    QCoro::Task<void> cancelInvitation(Json collection, QString invitationId);
    // Releases the collection key to the person who accepted invitation, once their identity,
    // compared by the owner, is remembered: a grant that fails leaves it saved.
    QCoro::Task<void> grantAccess(Json collection, Json invitation);
    // The addresses a re-key without member would send the new key to, from the people the owner
    // released the key to, never from the server's list alone.
    QStringList rekeyRecipients(const Json& collection, const Json& member);
    // Takes member out of the collection at once, then re-keys it for the people who remain.
    QCoro::Task<void> removeMember(Json collection, Json member);
    QCoro::Task<void> renameCollection(Json collection, QString name);

signals:
    // The shared collections, their items or invitations, or the selected scope changed.
    void changed();

private:
    QCoro::Task<void> setDeleted(Json item, bool deleted);
    // Saves item's record with one member set to value, where the item is (in the trash too).
    QCoro::Task<void> saveWith(Json item, const char* key, Json value);
    QCoro::Task<void> createCollection(QString title, std::optional<Json> source);

    VaultSession& m_session;
    const bool m_offline;
    SharingClient* m_sharing = nullptr;
    EntryIndex m_index;
    std::optional<quint64> m_indexedGeneration; // of the session's items the index was built from
    PasswordEstimates m_estimates;
    std::optional<PasswordHealthReport> m_health;
    QString m_scope = QStringLiteral("all");
};
