// Pages the app opens in the system browser: the product website's, and an entry's site.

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

QCoro::Task<void> VaultSession::openSite(QString address) {
    // An entry's address is whatever was typed or imported: only a web page opens, never a file or
    // a script. A bare host name is taken as a secure web address.
    QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!address.contains(QStringLiteral("://")) && url.scheme() == u"http") url.setScheme(QStringLiteral("https"));
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http"))
        throw MessageFailure(QStringLiteral("Este endereço não é um site."));
    const UrlLauncher launcher(m_messenger);
    if (!co_await launcher.openUrl(url)) throw MessageFailure(QStringLiteral("Não foi possível abrir o navegador."));
}
