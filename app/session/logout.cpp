// Signing out: the server ends the session, this device forgets its saved access.

#include "session/vault_session.h"

#include "core/failures.h"

QCoro::Task<void> VaultSession::logout() {
    throw StateFailure(QStringLiteral("logout"));
    co_return;
}
