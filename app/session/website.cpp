// Pages of the product website that the app opens in the system browser.

#include "session/vault_session.h"

#include "core/failures.h"
#include "platform/url_launcher.h"

#include <QUrl>

QCoro::Task<void> VaultSession::openSignUpPage() {
    const QUrl site(m_settings.websiteUrl);
    const QUrl page(m_settings.websiteUrl + QStringLiteral("/criar-conta/"));
    const UrlLauncher launcher(m_messenger);
    if (!co_await launcher.openUrl(page))
        throw MessageFailure(QStringLiteral("Não foi possível abrir o navegador. Acesse %1.").arg(site.host()));
}
