/*
 * Asks the plug-in anew on each call; the coroutine owns its channel copy, so waiting does not use
 * the DeviceOwnerCheck.
 */
#include "platform/device_owner_check.h"

#include "platform/platform_call.h"

namespace {
QCoro::Task<bool> ask(MethodChannel channel) {
    const QVariant answer = co_await callPlatform(std::move(channel), QStringLiteral("canAuthenticate"));
    co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
}
} // namespace

QCoro::Task<bool> DeviceOwnerCheck::canAuthenticate() const {
    return ask(m_channel);
}
