// This device as the account knows it: the marker that it has signed in before, and trusting it
// so its access (session, keyring, vault key) is saved.

#include "session/vault_session.h"

#include "core/failures.h"

const QString& VaultSession::deviceName() {
    static const QString name = QStringLiteral("Ferrovane em linux");
    return name;
}

void VaultSession::loadSavedState() {}

QString VaultSession::deviceMarker() const {
    return m_settings.supportDirectory + QStringLiteral("/device-access.json");
}

QCoro::Task<void> VaultSession::saveDevice(const SecureKey*, std::optional<Json>) {
    throw StateFailure(QStringLiteral("saveDevice"));
    co_return;
}
