/*
 * Checks an openUrl call and hands an accepted web address to the desktop, replying with a bool.
 */
#include "plugins/url_launcher_plugin.h"

#include "engine/method_channel.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

QCoro::Task<QVariant> openUrl(MethodCall call) {
    if (call.method != QLatin1String("openUrl")) throw MissingPluginException(call.method);
    const QVariant text = call.arguments.toMap().value(QStringLiteral("url"));
    if (text.typeId() != QMetaType::QString)
        throw PlatformException(QStringLiteral("BAD_ARGUMENTS"), QStringLiteral("\"url\" must be a text"));
    const QUrl url(text.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web =
        url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    co_return web&& QDesktopServices::openUrl(url);
}

} // namespace

void UrlLauncherPlugin::registerWith(BinaryMessenger& messenger) {
    MethodChannel(&messenger, QString::fromLatin1(kChannel)).setMethodCallHandler(openUrl);
}
