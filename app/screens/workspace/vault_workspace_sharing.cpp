// The workspace's sharing flows: the account's own comparison code, received invitations and
// accepting or declining one, sharing an entry or a folder, a collection's people, and renaming a
// collection. Every comparison code is computed before its confirmation opens: an identity whose
// proof fails opens nothing.

#include "core/failures.h"
#include "screens/entries/name_dialog.h"
#include "screens/sharing/identity_dialog.h"
#include "screens/sharing/inbox_dialog.h"
#include "screens/sharing/invite_dialog.h"
#include "screens/sharing/members_dialog.h"
#include "screens/workspace/vault_workspace.h"
#include "session/sharing_client.h"

namespace {

// Turns a failed fingerprint into an empty result, which the callers take as the signal to stop
// before asking for any confirmation.
std::optional<QString> comparisonCode(const Json& identity) {
    try {
        return SharingCrypto::fingerprint(identity);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<void> VaultWorkspace::showIdentity() {
    const QString code = SharingCrypto::fingerprint(m_workspace->sharing().identity().record());
    // Nothing of the workspace is used after this wait, so no guard pointer is needed here.
    co_await dialog(new IdentityDialog(code, this));
}

// Shows the received invitations and carries out the choice made there. The dialog only records
// the choice; declining runs at once, while accepting goes through acceptInvitation and its code
// comparison.
QCoro::Task<void> VaultWorkspace::showInbox() {
    QPointer self{this};
    QPointer<InboxDialog> inbox = new InboxDialog(m_workspace->sharing().invitations(), this);
    const int result = co_await dialog(inbox);
    // The wait can outlast both the workspace and the dialog, so both guards are tested before
    // either object is touched. The same check follows the other dialogs in these flows.
    if (!self || !inbox || result != QDialog::Accepted || !inbox->chosen()) co_return;
    if (inbox->declining()) {
        // Only the id is taken out of the dialog, so the operation does not depend on the dialog
        // staying alive while it runs.
        const QString id = jsonText(*inbox->chosen(), "id");
        VaultSession::Operation decline = [this, id] { return m_workspace->declineInvitation(id); };
        co_await perform(decline);
        co_return;
    }
    co_await acceptInvitation(*inbox->chosen());
}

// The invitation is taken by value: a coroutine keeps its parameters in its own frame, so the copy
// survives the waits even if the inbox it came from is gone.
QCoro::Task<void> VaultWorkspace::acceptInvitation(Json invitation) {
    QPointer self{this};
    // The code belongs to the owner who sent the invitation, found through "owner_id". In
    // releaseAccess the roles are reversed and the code is that of the person in "accepted_by".
    const std::optional<QString> code = comparisonCode(SharingClient::invitationIdentity(invitation, "owner_id"));
    if (!code) co_return;
    const bool confirmed =
        co_await confirm(QStringLiteral("Confirmar proprietário"),
                         QStringLiteral("Compare este código com ") + jsonText(invitation, "owner_email") +
                             QStringLiteral(", pelo contato que você já conhece."),
                         QStringLiteral("Aceitar convite"), code);
    // Closing the confirmation or losing the workspace ends the flow with the invitation neither
    // accepted nor declined.
    if (!self || !confirmed) co_return;
    VaultSession::Operation accept = [this, invitation] { return m_workspace->acceptInvitation(invitation); };
    co_await perform(accept);
}

QCoro::Task<void> VaultWorkspace::share(Json item) {
    QPointer self{this};
    // The kind changes only the word in the heading; an entry and a folder go through the same
    // operation.
    const bool folder = jsonText(jsonMember(item, "data"), "kind") == u"folder";
    const bool confirmed = co_await confirm(
        QStringLiteral("Compartilhar ") + (folder ? QStringLiteral("pasta") : QStringLiteral("acesso")),
        QStringLiteral("O conteúdo será movido para um compartilhamento e cifrado novamente. A versão pessoal será "
                       "arquivada como movida, evitando duas cópias independentes. Depois, convide as pessoas e "
                       "escolha quem pode ler ou editar."),
        QStringLiteral("Criar compartilhamento"));
    if (!self || !confirmed) co_return;
    VaultSession::Operation create = [this, item] { return m_workspace->share(item); };
    co_await perform(create);
}

// Opens the people dialog once and passes its single choice to the matching flow. Inviting,
// releasing and removing ask further questions of their own before anything is sent.
QCoro::Task<void> VaultWorkspace::members(Json collection) {
    QPointer self{this};
    QPointer<MembersDialog> people = new MembersDialog(collection, m_session.state().userId.value_or(QString()), this);
    const int result = co_await dialog(people);
    if (!self || !people || result != QDialog::Accepted) co_return;
    // Copied out of the dialog, because the flows below wait again and the dialog may be destroyed
    // meanwhile.
    const MembersDialog::Choice choice = people->choice();
    switch (choice.action) {
    case MembersDialog::Invite:
        // Moving the collection is allowed because one case runs and nothing after the switch
        // reads it.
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
        const QString id = jsonText(choice.target, "id");
        // This case captures the collection by copy, together with the id, so the operation owns
        // all it needs except the workspace itself.
        VaultSession::Operation cancel = [this, collection, id] {
            return m_workspace->cancelInvitation(collection, id);
        };
        co_await perform(cancel);
        break;
    }
    case MembersDialog::None:
        break;
    }
}

// The second half of an invitation: once the person has accepted, the code of the accepting
// identity is compared, and only a confirmed match leads to grantAccess. If the code cannot be
// computed, nothing opens and no access is granted.
QCoro::Task<void> VaultWorkspace::releaseAccess(Json collection, Json invitation) {
    QPointer self{this};
    const std::optional<QString> code = comparisonCode(SharingClient::invitationIdentity(invitation, "accepted_by"));
    if (!code) co_return;
    const bool confirmed = co_await confirm(QStringLiteral("Liberar acesso"),
                                            QStringLiteral("Compare o código com ") + jsonText(invitation, "email") +
                                                QStringLiteral(". A pessoa encontra este código em Minha identidade."),
                                            QStringLiteral("Liberar acesso cifrado"), code);
    if (!self || !confirmed) co_return;
    VaultSession::Operation release = [this, collection, invitation] {
        return m_workspace->grantAccess(collection, invitation);
    };
    co_await perform(release);
}

// Removing a member also renews the key, so the people who will receive the new one are worked out
// first and named in the question. If that fails, the error is shown and nobody is removed.
QCoro::Task<void> VaultWorkspace::removeMember(Json collection, Json member) {
    QPointer self{this};
    // The list begins with the person at the screen. If rekeyRecipients returns A and B, the
    // question ends with "você, A, B."; if it returns nobody, it ends with "você."
    QStringList recipients{QStringLiteral("você")};
    try {
        recipients << m_workspace->rekeyRecipients(collection, member);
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
    // The operation captures the collection and member, not the names shown, so the confirmation
    // text is information for the person and not an input to the removal.
    VaultSession::Operation remove = [this, collection, member] {
        return m_workspace->removeMember(collection, member);
    };
    co_await perform(remove);
}

// The dialog gets only the collection's title to display. The address and permission are read
// after it is accepted and copied into the operation.
QCoro::Task<void> VaultWorkspace::invitePerson(Json collection) {
    QPointer self{this};
    QPointer<InviteDialog> asking = new InviteDialog(jsonText(jsonMember(collection, "data"), "title"), this);
    const int result = co_await dialog(asking);
    if (!self || !asking || result != QDialog::Accepted) co_return;
    const QString email = asking->email();
    const QString permission = asking->permission();
    VaultSession::Operation invite = [this, collection, email, permission] {
        return m_workspace->invite(collection, email, permission);
    };
    co_await perform(invite);
}

// The dialog starts from the current title, so accepting it unchanged submits the same name again.
QCoro::Task<void> VaultWorkspace::renameCollection(Json collection) {
    QPointer self{this};
    QPointer<NameDialog> asking =
        new NameDialog(QStringLiteral("Renomear compartilhamento"), QStringLiteral("Nome"),
                       QStringLiteral("Salvar nome"), jsonText(jsonMember(collection, "data"), "title"), this);
    asking->setObjectName(QStringLiteral("renameDialog"));
    const int result = co_await dialog(asking);
    if (!self || !asking || result != QDialog::Accepted) co_return;
    // Read after the guard and before the next wait, the last point at which the dialog is known
    // to exist.
    const QString name = asking->name();
    VaultSession::Operation rename = [this, collection, name] {
        return m_workspace->renameCollection(collection, name);
    };
    co_await perform(rename);
}
