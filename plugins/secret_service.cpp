/*
 * Asks the session bus daemon whether the service name has an owner and, failing that, whether the
 * bus could start it; either one gives true.
 */
#include "plugins/secret_service.h"

#include <QCoro/QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>

namespace {
const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");
} // namespace

QCoro::Task<bool> secretServiceAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    // Without a session bus there is no daemon to ask, and the answer is a plain false, not an
    // exception.
    if (!daemon) co_return false;
    const QDBusPendingReply<bool> running =
        co_await QDBusPendingReply<bool>(daemon->asyncCall(QStringLiteral("NameHasOwner"), kSecretServiceName));
    if (running.isValid() && running.value()) co_return true;
    // A session may start the service on first use instead of running it all the time.
    const QDBusPendingReply<QStringList> startable =
        co_await QDBusPendingReply<QStringList>(daemon->asyncCall(QStringLiteral("ListActivatableNames")));
    // An error reply also counts as no.
    co_return startable.isValid() && startable.value().contains(kSecretServiceName);
}
