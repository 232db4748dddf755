// Recovery of the sign-in password by e-mail: the server mails a link that sets a new one.

#include "session/vault_session.h"

QCoro::Task<void> VaultSession::requestAccountRecovery(QString email) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    // The answer is the same whether or not the account exists; there is nothing in it to read.
    co_await api(QStringLiteral("/auth/recovery/start"), QStringLiteral("POST"), std::move(body));
}
