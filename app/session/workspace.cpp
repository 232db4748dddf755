/*
 * Presents the personal entries of the session and the shared ones of the sharing client as one
 * workspace, and routes changes to whichever side owns the entry. Reads go through index(), which
 * picks up new personal items when the session's generation number moves; shared items arrive
 * through the client's changed signal. Entry changes converge on save(), while collection and
 * member changes call the client and then refresh. The object can be destroyed during a wait, so a
 * coroutine that goes on using it afterwards checks a QPointer first.
 */
#include "session/workspace.h"

#include "core/failures.h"
#include "session/sharing_client.h"
#include "vault/entry.h"

#include <QPointer>

namespace {

// The same string is the id of the collection the item belongs to, which save() and editTarget()
// rely on.
bool isShared(const Json& item) {
    return jsonMember(item, "collection").is_string();
}

} // namespace

Workspace::Workspace(VaultSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_offline(session.state().offline) {
    // Offline mode was read once, above, and stays fixed for the life of this object even if the
    // session goes online later.
    const VaultSessionState& state = session.state();
    // The session's api answers the sharing client's calls with the session's token.
    SharingClient::Api api = [session = &m_session](QString path, QString method, std::optional<Json> body) {
        return session->api(std::move(path), std::move(method), std::move(body));
    };
    m_sharing = new SharingClient(std::move(api), session.saveCallback(), state.userId.value_or(QString()),
                                  state.vaultKey, state.keyring.value_or(Json::object()), session.crypto(), this);
    // Shared items go straight into the index, without the generation check that personal items
    // use. The health result is dropped because it was worked out from the previous set of
    // entries.
    connect(m_sharing, &SharingClient::changed, this, [this] {
        m_index.setShared(m_sharing->sharedItems());
        m_health.reset();
        emit changed();
    });
}

Workspace::~Workspace() {
    // The client is a child object, so it is destroyed only after the members here are gone; it is
    // disposed of while they still exist.
    m_sharing->dispose();
}

// Rebuilds the personal part on demand: if the generation went from 7 to 9 since the last read,
// the items are indexed once, not twice. Read entries through this method rather than m_index, or
// they may be those of an earlier sync or from before a lock.
const EntryIndex& Workspace::index() {
    const quint64 generation = m_session.state().itemsGeneration;
    if (generation != m_indexedGeneration) {
        m_indexedGeneration = generation;
        m_index.setPersonal(m_session.state().items);
        m_health.reset();
    }
    return m_index;
}

void Workspace::selectScope(QString scope) {
    if (scope == m_scope) return;
    m_scope = std::move(scope);
    emit changed();
}

// Replaces a selected scope that no longer exists, such as a deleted folder. Unlike selectScope()
// it does not emit changed(), so the caller works with the returned list and the settled scope
// directly.
QList<WorkspaceScope> Workspace::settleScopes() {
    QList<WorkspaceScope> scopes = workspaceScopes(folders(), m_sharing->collections());
    m_scope = resolveScope(m_scope, scopes);
    return scopes;
}

const Json* Workspace::folder() {
    return index().folder(m_scope);
}

const Json* Workspace::collection() const {
    return collectionWithId(m_sharing->collections(), m_scope);
}

QString Workspace::source(const Json& item) {
    return entrySource(item, folders(), m_sharing->collections());
}

// Personal items can be edited, and shared ones too unless their permission is exactly "view".
bool Workspace::editable(const Json& item) {
    return !isShared(item) || jsonText(item, "permission") != u"view";
}

// The collection an edit will be stored in. A shared item gives its own collection, a personal
// item gives none even while a collection is selected, and a new entry (no item) gives the
// selected collection, if there is one.
std::optional<Json> Workspace::editTarget(const std::optional<Json>& item) const {
    const Json* found = item && isShared(*item)
                            ? collectionWithId(m_sharing->collections(), jsonText(*item, "collection"))
                        : item ? nullptr
                               : collection();
    return found ? std::optional(*found) : std::nullopt;
}

Json Workspace::newEntryRecord() {
    const Json* selected = folder();
    // An empty folder_id stands for an entry in no folder, the case when the scope is not a
    // folder.
    return normalizeEntry(Json{{"folder_id", selected ? jsonMember(*selected, "id") : Json("")}});
}

QCoro::Task<void> Workspace::refresh() {
    QPointer self{this};
    // Named first: GCC 12 destroys a temporary twice when it is made inside a co_await expression.
    const VaultSession::SyncCallback sync = m_session.syncCallback();
    co_await sync();
    // The sync also works from the offline copy, but sharing needs the server, so an offline
    // refresh ends here.
    if (!self || m_offline) co_return;
    co_await refreshSharing();
}

QCoro::Task<void> Workspace::refreshSharing() {
    co_await m_sharing->refresh(personal());
}

QCoro::Task<void> Workspace::save(Json record, std::optional<Json> item, std::optional<QString> collectionId,
                                  bool deleted) {
    QPointer self{this};
    // A shared item stays in its own collection: one from "c1" is saved to "c1" even if
    // collectionId says "c2". collectionId counts only for new or personal items, and with neither
    // the record goes to the personal vault. Worked out before item is moved from.
    const std::optional<QString> target =
        item && isShared(*item) ? std::optional(jsonText(*item, "collection")) : collectionId;
    if (target) {
        co_await m_sharing->save(std::move(record), std::move(item), *target, deleted);
        if (self) co_await refreshSharing();
        co_return;
    }
    // No refresh follows here, because the session's save ends with a sync of its own.
    const VaultSession::SaveCallback saveItem = m_session.saveCallback();
    co_await saveItem(std::move(record), std::move(item), deleted);
}

QCoro::Task<void> Workspace::toggleFavorite(Json item) {
    // Worked out in its own statement because item is moved from in the call below. A missing flag
    // counts as not favourite, so the first toggle sets it.
    Json favorite = !jsonFlag(jsonMember(jsonMember(item, "data"), "favorite"));
    co_await saveWith(std::move(item), "favorite", std::move(favorite));
}

QCoro::Task<void> Workspace::moveToTrash(Json item) {
    QPointer self{this};
    // Read before item is moved away. Once a folder is in the trash its scope would show nothing
    // valid, so "unfiled" is selected; if the save throws, the selection stays.
    const bool isFolder = jsonText(jsonMember(item, "data"), "kind") == u"folder";
    co_await setDeleted(std::move(item), true);
    if (self && isFolder) selectScope(QStringLiteral("unfiled"));
}

QCoro::Task<void> Workspace::restore(Json item) {
    co_await setDeleted(std::move(item), false);
}

QCoro::Task<void> Workspace::setDeleted(Json item, bool deleted) {
    Json record = jsonMember(item, "data");
    co_await save(std::move(record), std::move(item), std::nullopt, deleted);
}

QCoro::Task<void> Workspace::moveToFolder(Json item, QString folderId) {
    if (isShared(item)) throw MessageFailure(QStringLiteral("Acessos compartilhados não ficam em pastas."));
    Json folder = folderId.toStdString();
    co_await saveWith(std::move(item), "folder_id", std::move(folder));
}

QCoro::Task<void> Workspace::saveWith(Json item, const char* key, Json value) {
    Json record = jsonMember(item, "data");
    record[key] = std::move(value);
    // The deleted state is carried over, so changing one field of an item in the trash does not
    // restore it.
    const bool deleted = jsonFlag(jsonMember(item, "deleted"));
    co_await save(std::move(record), std::move(item), std::nullopt, deleted);
}

QCoro::Task<void> Workspace::saveFolder(QString name, bool shared, std::optional<Json> folder) {
    if (name.isEmpty()) throw MessageFailure(QStringLiteral("Informe o nome da pasta."));
    if (shared) {
        co_await createCollection(name, std::nullopt);
        co_return;
    }
    // A rename keeps the folder's id and every other key of its record.
    Json record = folder ? jsonMember(*folder, "data") : Json::object();
    record["kind"] = "folder";
    record["title"] = name.toStdString();
    const VaultSession::SaveCallback saveItem = m_session.saveCallback();
    co_await saveItem(normalizeEntry(record), std::move(folder), false);
}

QCoro::Task<void> Workspace::share(Json item) {
    // The title is copied out first, since the item itself is moved into the new collection's
    // source.
    const QString title = jsonText(jsonMember(item, "data"), "title");
    co_await createCollection(title, std::move(item));
}

QCoro::Task<void> Workspace::createCollection(QString title, std::optional<Json> source) {
    QPointer self{this};
    const QString id = co_await m_sharing->create(std::move(title), personal(), std::move(source));
    if (!self) co_return;
    co_await refresh();
    // Chosen once the collection is known: before, the scope would fall back to "all".
    if (self) selectScope(id);
}

QCoro::Task<void> Workspace::acceptInvitation(Json invitation) {
    QPointer self{this};
    // The owner's identity is checked before the answer is sent: if trust() throws, the invitation
    // stays unanswered.
    co_await m_sharing->trust(SharingClient::invitationIdentity(invitation, "owner_id"), personal(),
                              QStringLiteral("A identidade mudou. Confirme a recuperação com o proprietário."));
    if (!self) co_return;
    co_await m_sharing->respond(jsonText(invitation, "id"), true);
    // Accepting runs the full refresh, personal sync included, whereas declining reloads only the
    // sharing data.
    if (self) co_await refresh();
}

QCoro::Task<void> Workspace::declineInvitation(QString invitationId) {
    QPointer self{this};
    co_await m_sharing->respond(std::move(invitationId), false);
    if (self) co_await refreshSharing();
}

QCoro::Task<void> Workspace::invite(Json collection, QString email, QString permission) {
    QPointer self{this};
    co_await m_sharing->invite(jsonText(collection, "id"), std::move(email), std::move(permission));
    if (self) co_await refreshSharing();
}

QCoro::Task<void> Workspace::cancelInvitation(Json collection, QString invitationId) {
    QPointer self{this};
    co_await m_sharing->cancelInvitation(jsonText(collection, "id"), std::move(invitationId));
    if (self) co_await refreshSharing();
}

QCoro::Task<void> Workspace::grantAccess(Json collection, Json invitation) {
    QPointer self{this};
    // The person who accepted must pass the identity check before grant() runs; a failure here
    // ends the operation with no access granted.
    co_await m_sharing->trust(SharingClient::invitationIdentity(invitation, "accepted_by"), personal(),
                              QStringLiteral("A identidade mudou. Confirme a recuperação antes de liberar."));
    if (!self) co_return;
    co_await m_sharing->grant(std::move(collection), std::move(invitation), personal());
    if (self) co_await refreshSharing();
}

// Lists the e-mails of the people who would receive the new key if member were removed, so that
// they can be shown before removeMember() is called.
QStringList Workspace::rekeyRecipients(const Json& collection, const Json& member) {
    QStringList recipients;
    for (const Json& person : m_sharing->rekeyRecipients(collection, jsonText(member, "user_id"), personal()))
        recipients << jsonText(person, "email");
    return recipients;
}

QCoro::Task<void> Workspace::removeMember(Json collection, Json member) {
    QPointer self{this};
    const QString id = jsonText(collection, "id");
    // Out at once, whatever happens to the re-key: from here on the person reads and writes
    // nothing of the collection, and cannot keep the re-key stale by writing.
    co_await m_sharing->removeMember(id, jsonText(member, "user_id"));
    if (!self) co_return;
    // The re-key starts from the state after the removal.
    co_await refreshSharing();
    if (!self) co_return;
    // Looked up again by id because the collection passed in dates from before the removal. It can
    // also have disappeared in the refresh, and then there is nothing to re-key.
    const Json* current = collectionWithId(m_sharing->collections(), id);
    if (!current) throw MessageFailure(QStringLiteral("Compartilhamento não encontrado."));
    co_await m_sharing->revoke(*current, std::move(member), personal());
    if (self) co_await refreshSharing();
}

QCoro::Task<void> Workspace::renameCollection(Json collection, QString name) {
    QPointer self{this};
    co_await m_sharing->rename(std::move(collection), std::move(name));
    if (self) co_await refresh();
}
