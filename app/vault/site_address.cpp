#include "vault/site_address.h"

#include <QUrl>
#include <libpsl.h>

#ifndef FV_PUBLIC_SUFFIX_FILE
#error "FV_PUBLIC_SUFFIX_FILE names the Public Suffix List the build was configured with"
#endif

namespace {

// The list is read once; a missing file leaves libpsl's own copy, so matching never stops working.
const psl_ctx_t* suffixList() {
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* loaded = psl_load_file(FV_PUBLIC_SUFFIX_FILE);
        return loaded ? loaded : psl_builtin();
    }();
    return list;
}

// IP addresses: QUrl writes IPv6 ones with ":" and IPv4 ones as dotted numbers, and no public
// suffix is a number.
bool isIpAddress(const QString& host) {
    if (host.contains(QLatin1Char(':'))) return true;
    const QString last = host.section(QLatin1Char('.'), -1);
    bool number = false;
    last.toUInt(&number);
    return number;
}

int defaultPort(const QString& scheme) {
    return scheme == QLatin1String("https") ? 443 : 80;
}

} // namespace

QString registrableDomain(const QString& host) {
    const psl_ctx_t* list = suffixList();
    if (!list) return {};
    const QByteArray ascii = host.toLatin1();
    const char* domain = psl_registrable_domain(list, ascii.constData());
    return domain ? QString::fromLatin1(domain) : QString();
}

std::optional<SiteAddress> SiteAddress::read(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed,
                   QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    SiteAddress address;
    address.scheme = url.scheme().toLower();
    if (address.scheme != QLatin1String("https") && address.scheme != QLatin1String("http")) return std::nullopt;
    // An IPv6 address is no domain name to turn into punycode; QUrl already wrote it in one form.
    const QString host = url.host();
    const QByteArray ace = host.contains(QLatin1Char(':')) ? host.toLatin1() : QUrl::toAce(host);
    if (ace.isEmpty()) return std::nullopt;
    address.host = QString::fromLatin1(ace).toLower();
    if (address.host.endsWith(QLatin1Char('.'))) address.host.chop(1);
    if (address.host.isEmpty()) return std::nullopt;
    address.port = url.port(defaultPort(address.scheme));
    address.path = url.path(QUrl::FullyEncoded);
    if (address.path.isEmpty()) address.path = QStringLiteral("/");
    address.hostOnly = address.host == QLatin1String("localhost") ||
                       address.host.endsWith(QLatin1String(".localhost")) || isIpAddress(address.host);
    if (!address.hostOnly) address.registrable = registrableDomain(address.host);
    return address;
}
