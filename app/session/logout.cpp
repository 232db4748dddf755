// Signing out: the server ends the session, this device forgets its saved access and marker, and
// the session starts over from the sign-in form. The e-mail and the offline copy stay.

#include "session/vault_session.h"

#include "core/failures.h"
#include "storage/device_access.h"

#include <QFile>

QCoro::Task<void> VaultSession::logout() {
    QPointer<VaultSession> self{this};
    if (!m_state.offline) {
        // An unreachable server stops the logout here: nothing is cleared while the session lives on.
        const Json nothing = Json::object();
        co_await api(QStringLiteral("/auth/logout"), QStringLiteral("POST"), nothing);
        if (!self) co_return;
    }

    m_state.deviceOperation = true;
    try {
        co_await m_device->forget();
        if (!self) co_return;
        QFile marker(deviceMarker());
        if (marker.exists() && !marker.remove())
            throw MessageFailure(QStringLiteral("Não foi possível remover o acesso salvo neste dispositivo."));
    } catch (...) {
        if (self) m_state.deviceOperation = false;
        throw;
    }
    m_state.deviceOperation = false;
    m_state.rememberedDevice = false;
    lock();
    m_state.token.reset();
    m_state.userId.reset();
    m_state.keyring.reset();
    // A pairing asked for by this account must not be checked, or completed, by the next one.
    m_state.pairingId.reset();
    m_state.pairingKeyPair.release();
    m_state.needsMigration = false;
    m_state.cacheData.reset();
    m_state.syncedAt.reset();
    m_state.offline = false;
    m_state.recoveryMode = false;
    emit changed();
}
