// The workspace's sharing flows: the account's own comparison code, received invitations and
// accepting or declining one, sharing an entry or a folder, a collection's people, and renaming a collection.
// Every comparison code is computed before its confirmation opens: an identity whose proof fails
// opens nothing.

#include "core/failures.h"
#include "screens/identity_dialog.h"
#include "screens/inbox_dialog.h"
#include "screens/invite_dialog.h"
#include "screens/members_dialog.h"
#include "screens/name_dialog.h"
#include "screens/vault_workspace.h"
#include "session/sharing_client.h"
#include "vault/entry.h"

namespace {

const QString kPost = QStringLiteral("POST");

// The identity record an invitation carries, for the person with this user id.
Json identityIn(const Json& invitation, const Json& userId) {
    // The keys and the proof sit under the same names whichever side the invitation describes;
    // what differs is the field holding the user id, so the caller passes it: "owner_id" when
    // accepting, "accepted_by" when releasing access.
    return {{"user_id", userId},
            {"box_key", jsonMember(invitation, "box_key")},
            {"sign_key", jsonMember(invitation, "sign_key")},
            {"proof", jsonMember(invitation, "proof")}};
}

// Turns a Failure from fingerprint() into an empty optional, which both callers take as the signal
// to stop before asking anything. Exceptions of other types still pass through.
std::optional<QString> comparisonCode(const Json& identity) {
    try {
        return SharingCrypto::fingerprint(identity);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// An id of "7" gives "/sharing/collections/7". Callers append "/invite" or "/invitations/" plus an
// id, so the result must keep ending without a slash.
QString collectionPath(const Json& collection) {
    return QStringLiteral("/sharing/collections/") + jsonText(collection, "id");
}

} // namespace

// Nothing of the workspace is touched here after the dialog closes, so unlike the flows below this
// one needs no QPointer to itself.
QCoro::Task<void> VaultWorkspace::showIdentity() {
    const QString code = SharingCrypto::fingerprint(m_sharing->identity().record());
    co_await dialog(new IdentityDialog(code, this));
}

QCoro::Task<void> VaultWorkspace::showInbox() {
    QPointer self{this};
    QPointer<InboxDialog> inbox = new InboxDialog(m_sharing->invitations(), this);
    const int result = co_await dialog(inbox);
    // dialog() has already scheduled the dialog's deletion with deleteLater(), so its answers must
    // be read before control goes back to the event loop. A closed dialog, or an accepted one with
    // nothing chosen, ends the flow.
    if (!self || !inbox || result != QDialog::Accepted || !inbox->chosen()) co_return;
    if (inbox->declining()) {
        const QString id = jsonText(*inbox->chosen(), "id");
        VaultSession::Operation decline = [this, id] { return declineInvitation(id); };
        co_await perform(decline);
        co_return;
    }
    // The parameter is taken by value, so the invitation is copied out of the inbox dialog, which
    // will be gone while the next confirmation is open.
    co_await acceptInvitation(*inbox->chosen());
}

QCoro::Task<void> VaultWorkspace::acceptInvitation(Json invitation) {
    QPointer self{this};
    const Json owner = identityIn(invitation, jsonMember(invitation, "owner_id"));
    const std::optional<QString> code = comparisonCode(owner);
    if (!code) co_return;
    const bool confirmed = co_await confirm(QStringLiteral("Confirmar proprietário"),
                                            QStringLiteral("Compare este código com ") +
                                                jsonText(invitation, "owner_email") +
                                                QStringLiteral(", pelo contato que você já conhece."),
                                            QStringLiteral("Aceitar convite"), code);
    if (!self || !confirmed) co_return;
    // The confirmed owner is captured as it was shown. answerInvitation() works on that same
    // record, so the identity saved is the one whose code the user compared.
    VaultSession::Operation accept = [this, owner, invitation] { return answerInvitation(owner, invitation); };
    co_await perform(accept);
}

// Saves the owner's identity before answering. If trust() throws because the code differs from the
// saved one, respond() is not reached and the invitation stays unanswered.
QCoro::Task<void> VaultWorkspace::answerInvitation(Json owner, Json invitation) {
    QPointer self{this};
    co_await trust(std::move(owner), QStringLiteral("A identidade mudou. Confirme a recuperação com o proprietário."));
    if (!self) co_return;
    co_await m_sharing->respond(jsonText(invitation, "id"), true);
    if (self) co_await refresh();
}

QCoro::Task<void> VaultWorkspace::declineInvitation(QString invitationId) {
    QPointer self{this};
    co_await m_sharing->respond(std::move(invitationId), false);
    // No identity was confirmed on this path, so nothing goes through trust() and reloading the
    // sharing data is enough.
    if (self) co_await refreshSharing();
}

// Records an identity as verified in the personal entries. With no earlier entry for the user id a
// new one is saved; with one, the two comparison codes must match, and the entry is then saved
// over the old one. A mismatch throws the caller's text and saves nothing, so a changed key cannot
// quietly replace a confirmed one.
QCoro::Task<void> VaultWorkspace::trust(Json identity, QString changed) {
    const QString userId = jsonText(identity, "user_id");
    const Json* entry = SharingClient::trustEntry(personal(), userId);
    // Copied out of the personal entries: the pointer belongs to a list that may be replaced while
    // the save is awaited.
    std::optional<Json> previous = entry ? std::optional(*entry) : std::nullopt;
    if (previous &&
        SharingCrypto::fingerprint(jsonMember(jsonMember(*previous, "data"), "identity")) !=
            SharingCrypto::fingerprint(identity))
        throw MessageFailure(changed);
    // The identity is moved into the record here, so the user id and the comparison above must
    // come first.
    const Json record = {{"kind", "trust"},
                         {"title", "Identidade verificada"},
                         {"owner_id", userId.toStdString()},
                         {"identity", std::move(identity)}};
    const VaultSession::SaveCallback save = m_session.saveCallback();
    co_await save(normalizeEntry(record), std::move(previous), false);
}

QCoro::Task<void> VaultWorkspace::share(Json item) {
    QPointer self{this};
    const Json& record = jsonMember(item, "data");
    // The kind changes nothing but the dialog's title, "Compartilhar pasta" or "Compartilhar
    // acesso". Both go on to createCollection() with the whole item as the source.
    const bool folder = jsonText(record, "kind") == u"folder";
    const bool confirmed = co_await confirm(
        QStringLiteral("Compartilhar ") + (folder ? QStringLiteral("pasta") : QStringLiteral("acesso")),
        QStringLiteral("O conteúdo será movido para um compartilhamento e cifrado novamente. A versão pessoal será "
                       "arquivada como movida, evitando duas cópias independentes. Depois, convide as pessoas e "
                       "escolha quem pode ler ou editar."),
        QStringLiteral("Criar compartilhamento"));
    if (!self || !confirmed) co_return;
    VaultSession::Operation create = [this, item] {
        return createCollection(jsonText(jsonMember(item, "data"), "title"), item);
    };
    co_await perform(create);
}

// Used with a source to share an existing item, and without one by saveFolder() to start a new
// shared folder. If create() or refresh() throws, the scope is left as it was and the failure
// travels up to perform().
QCoro::Task<void> VaultWorkspace::createCollection(QString title, std::optional<Json> source) {
    QPointer self{this};
    const QString id = co_await m_sharing->create(title, personal(), std::move(source));
    if (!self) co_return;
    co_await refresh();
    // Chosen once the collection is known: a redraw before would fall back to "all".
    if (self) m_scope = id;
}

// The dialog just returns a choice; each action then runs as its own flow after it has closed,
// with its own confirmation where it needs one. The collection may be moved in each branch because
// nothing reads it after the switch.
QCoro::Task<void> VaultWorkspace::members(Json collection) {
    QPointer self{this};
    QPointer<MembersDialog> people =
        new MembersDialog(collection, m_session.state().userId.value_or(QString()), this);
    const int result = co_await dialog(people);
    if (!self || !people || result != QDialog::Accepted) co_return;
    // Copied while the dialog still exists: choice.target is read after it has been scheduled for
    // deletion.
    const MembersDialog::Choice choice = people->choice();
    switch (choice.action) {
    case MembersDialog::Invite:
        co_await invitePerson(std::move(collection));
        break;
    case MembersDialog::Release:
        co_await releaseAccess(std::move(collection), choice.target);
        break;
    case MembersDialog::RemoveMember:
        co_await removeMember(std::move(collection), choice.target);
        break;
    case MembersDialog::CancelInvitation: {
        // An invitation is withdrawn without asking: nothing was shared through it yet.
        const QString path = collectionPath(collection) + QStringLiteral("/invitations/") +
                             jsonText(choice.target, "id");
        // The empty braces become an empty optional, so api() is given no body. The path is built
        // beforehand and captured as a string, which leaves the operation independent of the
        // dialog's choice.
        VaultSession::Operation cancel = [this, path] { return callAndReload(path, QStringLiteral("DELETE"), {}); };
        co_await perform(cancel);
        break;
    }
    case MembersDialog::None:
        break;
    }
}

// The owner's side of the handshake: here the invitation's keys belong to the person who accepted
// it, hence "accepted_by". The access is granted after the user has compared that person's code.
QCoro::Task<void> VaultWorkspace::releaseAccess(Json collection, Json invitation) {
    QPointer self{this};
    const Json person = identityIn(invitation, jsonMember(invitation, "accepted_by"));
    const std::optional<QString> code = comparisonCode(person);
    if (!code) co_return;
    const bool confirmed = co_await confirm(QStringLiteral("Liberar acesso"),
                                            QStringLiteral("Compare o código com ") + jsonText(invitation, "email") +
                                                QStringLiteral(". A pessoa encontra este código em Minha identidade."),
                                            QStringLiteral("Liberar acesso cifrado"), code);
    if (!self || !confirmed) co_return;
    VaultSession::Operation release = [this, person, collection, invitation] {
        return grantAccess(person, collection, invitation);
    };
    co_await perform(release);
}

QCoro::Task<void> VaultWorkspace::grantAccess(Json person, Json collection, Json invitation) {
    QPointer self{this};
    // Remembered first: a grant that fails leaves the confirmed identity saved.
    co_await trust(std::move(person), QStringLiteral("A identidade mudou. Confirme a recuperação antes de liberar."));
    if (!self) co_return;
    co_await m_sharing->grant(std::move(collection), std::move(invitation), personal());
    if (self) co_await refreshSharing();
}

QCoro::Task<void> VaultWorkspace::removeMember(Json collection, Json member) {
    QPointer self{this};
    // Named before asking, from the people the owner released the key to, never from the
    // server's list alone.
    QStringList recipients{QStringLiteral("você")};
    try {
        // Runs outside perform(), so a failure has to be put in m_error and drawn here; the
        // confirmation is then not shown. With two people left the list reads "você" followed by
        // their two e-mails.
        for (const Json& person : m_sharing->rekeyRecipients(collection, jsonText(member, "user_id"), personal()))
            recipients << jsonText(person, "email");
    } catch (const Failure& failure) {
        m_error = failure.text();
        redraw();
        co_return;
    }
    const bool confirmed = co_await confirm(
        QStringLiteral("Remover e renovar proteção"),
        jsonText(member, "email") +
            QStringLiteral(" perderá o acesso. A chave será renovada para as pessoas restantes. Cópias já feitas não "
                           "podem ser apagadas; troque as senhas dos serviços quando necessário.\n\nA nova chave "
                           "irá para: ") +
            recipients.join(QStringLiteral(", ")) + QStringLiteral("."),
        QStringLiteral("Remover e renovar chave"));
    if (!self || !confirmed) co_return;
    VaultSession::Operation revoke = [this, collection, member] { return revokeMember(collection, member); };
    co_await perform(revoke);
}

// Three steps in a fixed order: remove the member, reload, renew the key. A failure in a later
// step does not undo the removal, and perform() shows its message.
QCoro::Task<void> VaultWorkspace::revokeMember(Json collection, Json member) {
    QPointer self{this};
    // Out at once, whatever happens to the re-key: from here on the person reads and writes
    // nothing of the collection, and cannot keep the re-key stale by writing.
    co_await m_sharing->removeMember(jsonText(collection, "id"), jsonText(member, "user_id"));
    if (!self) co_return;
    // The re-key starts from the state after the removal.
    co_await refreshSharing();
    if (!self) co_return;
    // Looked up again by id because the collection passed in was read before the removal. The
    // pointer goes into the freshly loaded list and is used at once, before another reload could
    // replace it.
    const Json* current = collectionWithId(m_sharing->collections(), jsonText(collection, "id"));
    if (!current) throw MessageFailure(QStringLiteral("Compartilhamento não encontrado."));
    co_await m_sharing->revoke(*current, std::move(member), personal());
    if (self) co_await refreshSharing();
}

QCoro::Task<void> VaultWorkspace::invitePerson(Json collection) {
    QPointer self{this};
    QPointer<InviteDialog> asking = new InviteDialog(jsonText(jsonMember(collection, "data"), "title"), this);
    const int result = co_await dialog(asking);
    if (!self || !asking || result != QDialog::Accepted) co_return;
    // Both answers are copied into the request body here, so the operation does not depend on the
    // dialog, whose deletion is already scheduled.
    const Json body = {{"email", asking->email().toStdString()}, {"permission", asking->permission().toStdString()}};
    const QString path = collectionPath(collection) + QStringLiteral("/invite");
    VaultSession::Operation invite = [this, path, body] { return callAndReload(path, kPost, body); };
    co_await perform(invite);
}

// Reloads the sharing data once the call has succeeded. A failure skips the reload and goes to
// perform(), leaving what is on screen as it was.
QCoro::Task<void> VaultWorkspace::callAndReload(QString path, QString method, std::optional<Json> body) {
    QPointer self{this};
    co_await m_session.api(std::move(path), std::move(method), std::move(body));
    if (self) co_await refreshSharing();
}

QCoro::Task<void> VaultWorkspace::renameCollection(Json collection) {
    QPointer self{this};
    QPointer<NameDialog> asking =
        new NameDialog(QStringLiteral("Renomear compartilhamento"), QStringLiteral("Nome"),
                       QStringLiteral("Salvar nome"), jsonText(jsonMember(collection, "data"), "title"), this);
    asking->setObjectName(QStringLiteral("renameDialog"));
    const int result = co_await dialog(asking);
    if (!self || !asking || result != QDialog::Accepted) co_return;
    const QString name = asking->name();
    VaultSession::Operation rename = [this, collection, name] { return saveName(collection, name); };
    co_await perform(rename);
}

// Renames by encrypting the collection's whole data again with the new title, so its other keys
// survive. An empty name throws before anything is encrypted or sent.
QCoro::Task<void> VaultWorkspace::saveName(Json collection, QString name) {
    if (name.isEmpty()) throw MessageFailure(QStringLiteral("Informe o nome."));
    QPointer self{this};
    const QString id = jsonText(collection, "id");
    Json data = jsonMember(collection, "data");
    data["title"] = name.toStdString();
    const Json& keyVersion = jsonMember(collection, "key_version");
    // The id and key version go in as additional authenticated data, so the sealed text opens just
    // with the same pair. They must match the "key_version" sent beside it; changing one without
    // the other makes the name unreadable.
    const Json sealed = m_sharing->sharingCrypto().encryptJson(
        data, m_sharing->keyOf(id), SharingCrypto::collectionAAD(id, keyVersion.get<qint64>()));
    // The revision and key version the name was read at, unchanged: the server checks them.
    const Json body = {{"revision", jsonMember(collection, "revision")}, {"key_version", keyVersion}, {"metadata", sealed}};
    co_await m_session.api(collectionPath(collection), QStringLiteral("PUT"), body);
    if (self) co_await refresh();
}
