// Opening the vault with the vault password or the recovery key, and creating it on the first
// device of an account that has none.

#include "session/vault_session.h"

#include "core/failures.h"

#include <QCoro/QCoroTimer>

QCoro::Task<void> VaultSession::unlock() {
    const QString secret = std::exchange(m_state.vaultSecretField, QString());
    const quint64 lockEpoch = m_state.lockEpoch;
    QPointer<VaultSession> self{this};
    emit changed();

    if (!m_state.keyring) {
        const Json keys = co_await api(QStringLiteral("/vault/keys"));
        if (!self) co_return;
        const Json& keyring = jsonMember(keys, "keyring");
        if (keyring.is_object()) {
            // Another device created the vault meanwhile: this device's saved access may open it.
            acceptKeyring(keyring);
            co_await deviceUnlock();
            co_return;
        }
        if (!keyring.is_null()) throw MessageFailure(invalidServerAnswerText());

        // The account has no vault yet: this device creates it, saving its access first so the new
        // key is never only in memory, and is trusted once the server holds the trust key.
        VaultCrypto::NewVault created = m_crypto.createDevice(m_state.userId.value_or(QString()));
        m_state.recoveryBackup = created.recoveryKeyText;
        try {
            co_await saveDevice(&created.vaultKey, created.keyring, DeviceTrust::Later);
            if (!self) co_return;
            co_await initializeVault(created.keyring, created.vaultKey);
            if (!self) co_return;
            co_await saveDevice(&created.vaultKey, created.keyring);
        } catch (...) {
            if (self) m_state.recoveryBackup.reset(); // it belongs to the vault that was not created
            throw;
        }
        if (!self) co_return;
        acceptKeyring(std::move(created.keyring));
        if (m_state.lockEpoch == lockEpoch) {
            m_state.vaultKey = std::move(created.vaultKey);
            m_state.recoveryBackup = std::move(created.recoveryKeyText);
        }
    } else {
        const Json keyring = *m_state.keyring;
        const QString userId = m_state.userId.value_or(QString());
        const bool recoveryMode = m_state.recoveryMode;
        // Key derivation holds the thread for a while: the busy state is drawn first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) co_return;
        SecureKey key = recoveryMode ? m_crypto.recover(secret, userId, keyring) : m_crypto.unlock(secret, userId, keyring);
        if (m_state.lockEpoch != lockEpoch) co_return; // locked meanwhile: the key goes with this frame
        m_state.vaultKey = std::move(key);
        co_await saveDevice();
        if (!self) co_return;
        m_state.needsMigration = false;
    }

    if (m_state.lockEpoch != lockEpoch) {
        // Locked while the vault was being opened: nothing obtained stays in memory.
        lock();
        co_return;
    }
    touch();
    co_await sync();
    if (self) emit changed();
}
