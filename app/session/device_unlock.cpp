// Opening the vault from this device's saved access: the session and keyring come back from the
// record, the server confirms the keyring and renews the session, and the saved vault key opens
// the vault. An unreachable server opens the offline copy instead.

#include "session/vault_session.h"

#include "core/failures.h"
#include "session/saved_access.h"
#include "storage/device_access.h"

namespace {

MessageFailure nothingSaved() {
    return MessageFailure(QStringLiteral("Entre uma vez para salvar o acesso neste dispositivo."));
}

// A text member the record must have; a record without it cannot restore a session.
QString recordText(const Json& record, std::string_view key) {
    const Json& value = jsonMember(record, key);
    if (!value.is_string()) throw nothingSaved();
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QCoro::Task<void> VaultSession::deviceUnlock(bool localOnly) {
    QPointer<VaultSession> self{this};
    const quint64 lockEpoch = m_state.lockEpoch;
    beginDeviceOperation();
    try {
        co_await openFromSavedAccess(localOnly, lockEpoch);
    } catch (...) {
        if (self) endDeviceOperation();
        throw;
    }
    if (!self) co_return;
    endDeviceOperation();
    emit changed();
}

QCoro::Task<void> VaultSession::openFromSavedAccess(bool localOnly, quint64 lockEpoch) {
    QPointer<VaultSession> self{this};
    std::optional<Json> record = co_await m_device->read();
    const SavedKeyWipe wipe(record);
    if (!record) throw nothingSaved();
    // Closed, or locked while the prompt was up: the lock wins, even if the prompt was then confirmed.
    if (!self || m_state.lockEpoch != lockEpoch) co_return;
    const QString userId = recordText(*record, "uid");
    if (m_state.userId && *m_state.userId != userId)
        throw MessageFailure(QStringLiteral("Este aparelho está vinculado a outra conta."));

    m_state.userId = userId;
    m_state.emailField = jsonMember(*record, "email").is_string()
                             ? QString::fromStdString((*record)["email"].get<std::string>())
                             : QString();
    m_state.token = recordText(*record, "token");
    const Json& ring = jsonMember(*record, "ring");
    acceptKeyring(ring.is_object() ? std::optional<Json>(ring) : std::nullopt);
    m_state.offline = false;

    // The offline copy opens only for the account and keyring of the saved access.
    const auto readLocal = [this, &userId, &record] {
        const Json& keyId = savedKeyId(*record);
        offlineEntry(userId, keyId.is_string() ? std::optional<QString>(QString::fromStdString(keyId.get<std::string>()))
                                               : std::nullopt);
    };
    if (localOnly) {
        readLocal();
    } else {
        try {
            const Json keys = co_await api(QStringLiteral("/vault/keys"));
            if (!self) co_return;
            const Json& serverKeyring = jsonMember(keys, "keyring");
            if (hasSavedVaultKey(*record) && serverKeyring.is_object() &&
                jsonMember(serverKeyring, "key_id") != savedKeyId(*record))
                throw MessageFailure(QStringLiteral("A chave salva não corresponde ao cofre atual."));
            if (serverKeyring.is_object() && jsonMember(serverKeyring, "key_id") == savedKeyId(*record) &&
                !VaultCrypto::sameRecoveryCopy(serverKeyring, ring))
                throw MessageFailure(invalidServerAnswerText()); // another recovery copy for the same vault
            if (!serverKeyring.is_object() && hasSavedVaultKey(*record) && m_state.keyring) {
                // The server lost the keyring: it gets it back from this device.
                const SecureKey key = savedVaultKey(m_crypto, *record);
                co_await initializeVault(*m_state.keyring, key);
                if (!self) co_return;
            } else {
                acceptKeyring(serverKeyring.is_object() ? std::optional<Json>(serverKeyring) : std::nullopt);
            }
            // Named, never a temporary made inside the co_await (the house rule for g++ 12).
            const Json nothing = Json::object();
            co_await api(QStringLiteral("/auth/renew"), QStringLiteral("POST"), nothing);
            if (!self) co_return;
        } catch (const SessionExpired&) {
            if (self) m_state.token.reset();
            throw MessageFailure(QStringLiteral("A sessão foi revogada ou expirou. Confirme sua conta uma vez para "
                                                "renovar este dispositivo."));
        } catch (const NetworkFailure&) {
            if (self) readLocal();
        } catch (const TimeoutFailure&) {
            if (self) readLocal();
        }
    }
    if (!self || m_state.lockEpoch != lockEpoch) co_return;

    m_state.recoveryBackup = savedRecoveryBackup(*record);
    if (!hasSavedVaultKey(*record)) {
        // The vault stays locked; the panel offers to open it once with the vault password.
        emit changed();
        co_return;
    }
    SecureKey key = savedVaultKey(m_crypto, *record);
    m_state.vaultKey = std::move(key);
    touch();
    co_await sync();
}
