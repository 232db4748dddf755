#include "main/vault_screen.h"

#include "main/api_client.h"

QCoro::Task<Json> VaultScreen::api(QString path, QString method, std::optional<Json> body, Headers extra) {
    // The client reads the token as the request starts and touches nothing of the screen afterwards.
    return m_api->request(std::move(path), std::move(method), std::move(body), std::move(extra));
}
