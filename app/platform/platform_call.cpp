/*
 * The co_await sits inside the try block, so an error that arrives with the plug-in's late reply
 * is translated too, not only an immediate one.
 */
#include "platform/platform_call.h"

#include "core/failures.h"

QCoro::Task<QVariant> callPlatform(MethodChannel channel, QString method, QVariant arguments) {
    try {
        co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
    } catch (const PlatformException& e) {
        throw PlatformFailure(e.code(), e.message(), e.details());
    } catch (const MissingPluginException& e) {
        throw PlatformFailure(QStringLiteral("MISSING_PLUGIN"), QString::fromUtf8(e.what()));
    }
}
