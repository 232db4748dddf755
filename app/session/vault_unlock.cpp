// Opening the vault with the vault password or the recovery key, and creating it on the first
// device of an account that has none.

#include "session/vault_session.h"

#include "core/failures.h"

QCoro::Task<void> VaultSession::unlock() {
    throw StateFailure(QStringLiteral("unlock"));
    co_return;
}
