#include "platform/platform_call.h"

#include "core/failures.h"

QCoro::Task<QVariant> callPlatform(MethodChannel channel, QString method, QVariant arguments) {
    try {
        co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
    } catch (const PlatformException& e) {
        throw PlatformFailure(e.code(), e.message(), e.details());
    } catch (const MissingPluginException&) {
        throw PlatformFailure(QStringLiteral("MISSING_PLUGIN"),
                              QStringLiteral("Este recurso do sistema não está disponível."));
    } catch (const CodecException&) {
        throw PlatformFailure(QStringLiteral("BAD_REPLY"), QStringLiteral("O sistema respondeu algo inesperado."));
    }
}
