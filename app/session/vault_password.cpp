// Changing (or setting for the first time) the vault password on a device that saved its access:
// the saved vault key is wrapped under the new password, the wrapping is proved, and the server's
// keyring is replaced only from the revision read; the saved access and offline copy follow.

#include "session/vault_session.h"

#include "core/failures.h"
#include "session/prompts.h"
#include "session/saved_access.h"
#include "storage/device_access.h"

#include <QUuid>
#include <sodium.h>

namespace {

const QString kLockedDuringPrompt = QStringLiteral("A sessão foi bloqueada. Abra o cofre novamente.");

bool sameKey(const SecureKey& a, const SecureKey& b) {
    return a.read([&b](auto first) {
        return b.read([&first](auto second) { return sodium_memcmp(first.data(), second.data(), first.size()) == 0; });
    });
}

// Whether the server's keys show this change applied: the new wrapping, one revision on.
bool showsChange(const Json& keys, const Json& newKeyring, qint64 revisionRead) {
    const Json& revision = jsonMember(keys, "credential_revision");
    const Json& wrapped = jsonMember(jsonMember(keys, "keyring"), "wrapped");
    return revision.is_number_integer() && revision.get<qint64>() == revisionRead + 1 &&
           jsonMember(wrapped, "ciphertext") == jsonMember(jsonMember(newKeyring, "wrapped"), "ciphertext") &&
           !jsonMember(wrapped, "ciphertext").is_null();
}

// Holds what the change marks in the session state for as long as it runs, on every path.
class ChangeInProgress {
public:
    explicit ChangeInProgress(VaultSession& session, int& pendingSaves)
        : m_session(&session)
        , m_pendingSaves(pendingSaves) {
        ++m_pendingSaves;
        session.beginDeviceOperation();
    }
    ~ChangeInProgress() {
        if (!m_session) return;
        --m_pendingSaves;
        m_session->endDeviceOperation();
    }
    ChangeInProgress(const ChangeInProgress&) = delete;
    ChangeInProgress& operator=(const ChangeInProgress&) = delete;

private:
    QPointer<VaultSession> m_session;
    int& m_pendingSaves;
};

} // namespace

QCoro::Task<void> VaultSession::changeVaultPassword() {
    if (m_state.offline || !m_state.token || !m_state.userId || !m_state.keyring || !m_state.hasVaultKey())
        throw MessageFailure(QStringLiteral("Conecte-se e abra seu cofre para alterar a senha."));
    if (!m_state.rememberedDevice)
        throw MessageFailure(QStringLiteral("Autorize este dispositivo e salve o acesso primeiro."));
    QPointer<VaultSession> self{this};
    Prompts::PasswordSave save = [self](QString newPassword) -> QCoro::Task<QString> {
        if (!self) throw StateFailure(kLockedDuringPrompt);
        return self->changeVaultPasswordTo(std::move(newPassword));
    };
    const DialogShown shown(*this);
    co_await m_prompts.vaultPassword(std::move(save));
}

QCoro::Task<QString> VaultSession::changeVaultPasswordTo(QString newPassword) {
    QPointer<VaultSession> self{this};
    const quint64 lockEpoch = m_state.lockEpoch;
    const QString userId = m_state.userId.value_or(QString());
    const Json keyId = m_state.keyring ? jsonMember(*m_state.keyring, "key_id") : Json();
    const auto lockedOrClosed = [&self, lockEpoch] { return !self || self->m_state.lockEpoch != lockEpoch; };
    ChangeInProgress inProgress(*this, m_state.pendingSaves);

    std::optional<Json> record = co_await m_device->read();
    const SavedKeyWipe wipe(record);
    if (!record || jsonMember(*record, "uid") != Json(userId.toStdString()) || keyId.is_null() ||
        savedKeyId(*record) != keyId || !hasSavedVaultKey(*record))
        throw MessageFailure(
            QStringLiteral("Este dispositivo não possui a chave deste cofre. Autorize-o por outro aparelho."));
    if (lockedOrClosed()) throw MessageFailure(kLockedDuringPrompt);
    const SecureKey deviceKey = savedVaultKey(m_crypto, *record);

    const Json keys = co_await api(QStringLiteral("/vault/keys"));
    if (lockedOrClosed()) throw MessageFailure(kLockedDuringPrompt);
    const Json& serverKeyring = jsonMember(keys, "keyring");
    if (!serverKeyring.is_object() || jsonMember(serverKeyring, "key_id") != keyId)
        throw MessageFailure(QStringLiteral("A chave do cofre mudou. Sincronize antes de continuar."));
    // The new keyring carries the server's recovery copy over: it must be the one this device holds.
    if (!VaultCrypto::sameRecoveryCopy(serverKeyring, m_state.keyring.value_or(Json())) ||
        !VaultCrypto::sameRecoveryCopy(serverKeyring, jsonMember(*record, "ring")))
        throw MessageFailure(invalidServerAnswerText());
    const Json& revisionValue = jsonMember(keys, "credential_revision");
    if (!revisionValue.is_number_integer()) throw MessageFailure(invalidServerAnswerText());
    const qint64 revisionRead = revisionValue.get<qint64>();

    const Json newKeyring = m_crypto.changePassword(newPassword, userId, serverKeyring, deviceKey);
    {
        const SecureKey proof = m_crypto.unlock(newPassword, userId, newKeyring);
        if (!sameKey(proof, deviceKey))
            throw MessageFailure(QStringLiteral("Não foi possível verificar a nova proteção."));
    }
    if (lockedOrClosed()) throw MessageFailure(QStringLiteral("A sessão foi bloqueada. Tente novamente."));

    const Json body = {{"keyring", newKeyring},
                       {"expected_revision", revisionRead},
                       {"operation_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
    std::exception_ptr sendFailure;
    try {
        co_await api(QStringLiteral("/vault/password"), QStringLiteral("PUT"), body);
    } catch (...) {
        sendFailure = std::current_exception();
    }
    if (sendFailure) {
        // The answer may be lost after the server applied the change: its keys tell.
        if (!self) std::rethrow_exception(sendFailure);
        Json reread;
        try {
            reread = co_await api(QStringLiteral("/vault/keys"));
        } catch (...) {
            std::rethrow_exception(sendFailure);
        }
        if (!showsChange(reread, newKeyring, revisionRead)) std::rethrow_exception(sendFailure);
    }
    if (lockedOrClosed())
        co_return QStringLiteral("Senha salva no servidor. Abra o cofre conectado para atualizar a cópia local.");

    m_state.keyring = newKeyring;
    bool localUpdated = true;
    try {
        // Moved into the store's call, so no copy of the vault key text stays behind in this frame.
        Json updated = *record;
        updated["token"] = m_state.token.value_or(QString()).toStdString();
        updated["ring"] = newKeyring;
        co_await m_device->save(std::move(updated));
    } catch (...) {
        localUpdated = false;
    }
    if (!self)
        co_return QStringLiteral("Senha salva no servidor. Abra o cofre conectado para atualizar a cópia local.");
    try {
        co_await sync(true);
    } catch (...) {
        localUpdated = false;
    }
    if (self) emit changed();
    co_return localUpdated
        ? QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas.")
        : QStringLiteral("Senha salva no servidor. Não foi possível atualizar toda a cópia local; abra o cofre "
                         "conectado e sincronize antes de usar a nova senha offline.");
}
