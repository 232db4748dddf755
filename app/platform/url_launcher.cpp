/*
 * Sends the address fully percent-encoded, so a space travels as %20, and counts only a boolean
 * true as opened; the waiting coroutine owns its copy of the channel.
 */
#include "platform/url_launcher.h"

#include "platform/platform_call.h"

namespace {
QCoro::Task<bool> openInBrowser(MethodChannel channel, QString url) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("url"), url);
    const QVariant opened = co_await callPlatform(std::move(channel), QStringLiteral("openUrl"), std::move(arguments));
    co_return opened.typeId() == QMetaType::Bool&& opened.toBool();
}
} // namespace

QCoro::Task<bool> UrlLauncher::openUrl(const QUrl& url) const {
    return openInBrowser(m_channel, url.toString(QUrl::FullyEncoded));
}
