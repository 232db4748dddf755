/*
 * Answers the channel's single method by running the stored check; check and call are taken by
 * value, so the coroutine owns its copies once the handler has returned.
 */
#include "plugins/device_owner_plugin.h"

#include "engine/method_channel.h"

namespace {
QCoro::Task<QVariant> answer(DeviceOwnerPlugin::OwnerCheck check, MethodCall call) {
    if (call.method != QLatin1String("canAuthenticate")) throw MissingPluginException(call.method);
    co_return check();
}
} // namespace

void DeviceOwnerPlugin::registerWith(BinaryMessenger& messenger) {
    MethodChannel(&messenger, QString::fromLatin1(kChannel)).setMethodCallHandler([check = m_check](MethodCall call) {
        return answer(check, std::move(call));
    });
}
