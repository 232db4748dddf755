// Sign-in: e-mail, login password and a second factor (an authenticator code or a code sent by
// e-mail) become a server session, which then reads the keyring and reuses a saved vault key.

#include "session/vault_session.h"

#include "core/failures.h"

QCoro::Task<void> VaultSession::login() {
    throw StateFailure(QStringLiteral("login"));
    co_return;
}

QCoro::Task<void> VaultSession::sendEmailCode() {
    throw StateFailure(QStringLiteral("sendEmailCode"));
    co_return;
}

QCoro::Task<void> VaultSession::acceptLogin(Json) {
    throw StateFailure(QStringLiteral("acceptLogin"));
    co_return;
}
