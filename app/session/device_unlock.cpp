// Opening the vault from this device's saved access, online or from the offline copy.

#include "session/vault_session.h"

#include "core/failures.h"

QCoro::Task<void> VaultSession::deviceUnlock(bool) {
    throw StateFailure(QStringLiteral("deviceUnlock"));
    co_return;
}
