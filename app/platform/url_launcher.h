#pragma once
// The app's side of the URL-opening channel: hands a web address to the system's browser.

#include "engine/method_channel.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class UrlLauncher {
public:
    static constexpr const char* kChannel = "ferrovane.plugins/url_launcher";

    explicit UrlLauncher(BinaryMessenger* messenger)
        : m_channel(messenger, QString::fromLatin1(kChannel)) {}

    // True when the browser took the address; failures of the channel are PlatformFailures.
    QCoro::Task<bool> openUrl(const QUrl& url) const;

private:
    MethodChannel m_channel;
};
