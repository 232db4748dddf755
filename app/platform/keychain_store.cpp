/*
 * Carries each keychain operation as one call on the method channel. The member functions only
 * build the argument map and start a free coroutine that owns its copies, so neither the store nor
 * the caller's key and value strings are needed once they return. Answers are judged by type: an
 * unexpected one is a failure in read, but plain false in contains.
 */
#include "platform/keychain_store.h"

#include "core/failures.h"
#include "platform/platform_call.h"

namespace {

// The calls below take everything by value: the store may be gone when the answer arrives.

QCoro::Task<std::optional<QString>> readText(MethodChannel channel, QVariantMap arguments) {
    const QVariant value = co_await callPlatform(std::move(channel), QStringLiteral("read"), std::move(arguments));
    // This comes before the type check because a null answer, meaning no item, is not a string
    // either and would end as BAD_REPLY.
    if (value.isNull()) co_return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw PlatformFailure(QStringLiteral("BAD_REPLY"), QStringLiteral("O chaveiro respondeu algo inesperado."));
    co_return value.toString();
}

QCoro::Task<void> change(MethodChannel channel, QString method, QVariantMap arguments) {
    co_await callPlatform(std::move(channel), std::move(method), std::move(arguments));
}

QCoro::Task<bool> holds(MethodChannel channel, QVariantMap arguments) {
    const QVariant found = co_await callPlatform(std::move(channel), QStringLiteral("contains"), std::move(arguments));
    co_return found.typeId() == QMetaType::Bool&& found.toBool();
}

} // namespace

KeychainStore::KeychainStore(BinaryMessenger* messenger, QString service, bool userPresence)
    : m_channel(messenger, QString::fromLatin1(kChannel))
    , m_service(std::move(service))
    , m_userPresence(userPresence) {}

QVariantMap KeychainStore::arguments(const QString& key) const {
    // The protections travel with read, contains and delete too, not just with write, so two
    // stores that differ in userPresence send different options for the same service and key.
    const QVariantMap options{
        {QStringLiteral("accessibility"), QStringLiteral("unlocked_this_device")},
        {QStringLiteral("synchronizable"), false},
        {QStringLiteral("user_presence"), m_userPresence},
    };
    return {{QStringLiteral("service"), m_service}, {QStringLiteral("key"), key}, {QStringLiteral("options"), options}};
}

QCoro::Task<std::optional<QString>> KeychainStore::read(const QString& key) const {
    return readText(m_channel, arguments(key));
}

QCoro::Task<void> KeychainStore::write(const QString& key, const QString& value) const {
    QVariantMap call = arguments(key);
    call.insert(QStringLiteral("value"), value);
    return change(m_channel, QStringLiteral("write"), std::move(call));
}

QCoro::Task<void> KeychainStore::remove(const QString& key) const {
    return change(m_channel, QStringLiteral("delete"), arguments(key));
}

QCoro::Task<bool> KeychainStore::contains(const QString& key) const {
    return holds(m_channel, arguments(key));
}
