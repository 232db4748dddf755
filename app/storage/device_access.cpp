/*
 * Routes each operation on the saved access to one of two places: the PIN record, if the keychain
 * has one, or the device's own keychain item. Reading and writing that item pass through
 * _protected, which requires the owner check and turns platform failures into messages for the
 * person. The methods are coroutines, and this object may be destroyed while one is suspended, so
 * they test a QPointer after an await before touching members again.
 */
#include "storage/device_access.h"

#include "core/failures.h"
#include "crypto/secret_bytes.h"
#include "crypto/secret_json.h"

#include <QPointer>

namespace {

constexpr qint64 kStatusCancelled = -128;
constexpr qint64 kStatusNotAvailable = -25291;
constexpr qint64 kStatusInteractionNotAllowed = -25308;

// Thrown when the object was destroyed during an await, so the caller sees an ordinary
// cancellation.
MessageFailure interrupted() {
    return MessageFailure(QStringLiteral("Desbloqueio cancelado."));
}

// Details of another type give no status, which matches none of the constants above; the failure's
// code text can still mark it as cancelled.
std::optional<qint64> statusOf(const QVariant& details) {
    switch (details.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return details.toLongLong();
    default:
        return std::nullopt;
    }
}

// What the person reads when the keychain refused or failed; nothing stored is touched by it.
MessageFailure protectedFailure(const PlatformFailure& failure) {
    const std::optional<qint64> status = statusOf(failure.details());
    if (status == kStatusCancelled || failure.code().contains(QLatin1String("CANCEL")))
        return MessageFailure(
            QStringLiteral("Desbloqueio cancelado. Seu acesso continua salvo; tente novamente quando quiser."));
    // An empty status equals neither constant, so it holds a value here. For example, integer
    // details of -25308 reach the text as "código -25308".
    if (status == kStatusNotAvailable || status == kStatusInteractionNotAllowed)
        return MessageFailure(QStringLiteral("O armazenamento protegido está indisponível (código %1). Desbloqueie o "
                                             "aparelho com seu código e tente novamente. Se continuar, reinicie o "
                                             "aparelho. Seu cofre não foi apagado.")
                                  .arg(*status));
    return MessageFailure(QStringLiteral("Não foi possível acessar a proteção do dispositivo. Confirme o desbloqueio e "
                                         "tente novamente. Seu cofre não foi apagado."));
}

} // namespace

DeviceAccess::DeviceAccess(const VaultCrypto& crypto, BinaryMessenger* messenger, const QString& appIdentifier,
                           PinPrompt pinPrompt, WallClock clock, QObject* parent)
    : QObject(parent)
    , m_deviceStore(messenger, appIdentifier + QStringLiteral(".device"), true)
    , m_ownerCheck(messenger)
    , m_pin(new PinAccess(crypto, std::move(pinPrompt),
                          KeychainStore(messenger, appIdentifier + QStringLiteral(".pin"), false), std::move(clock),
                          this)) {}

QCoro::Task<void> DeviceAccess::_check() {
    const bool ownerCheck = co_await m_ownerCheck.canAuthenticate();
    if (!ownerCheck)
        throw MessageFailure(QStringLiteral("Configure a senha da sua sessão do Linux para proteger o Ferrovane. A "
                                            "impressão digital também pode ser usada, quando disponível."));
}

// The check runs outside the try, so its own message reaches the caller unchanged; only a
// PlatformFailure thrown by action is translated.
template <typename T> QCoro::Task<T> DeviceAccess::_protected(std::function<QCoro::Task<T>()> action) {
    QPointer<DeviceAccess> self{this};
    co_await _check();
    if (!self) throw interrupted();
    try {
        // Awaited inside the try: returning the task unawaited would let its failure surface after
        // the handler is gone.
        co_return co_await action();
    } catch (const PlatformFailure& failure) {
        throw protectedFailure(failure);
    }
}

QCoro::Task<std::optional<Json>> DeviceAccess::read() {
    QPointer<DeviceAccess> self{this};
    const bool pinRecord = co_await m_pin->exists();
    if (!self) throw interrupted();
    if (pinRecord) co_return co_await m_pin->read();

    // Actions are named: GCC 12 destroys a lambda temporary twice when it is converted for a
    // coroutine call inside a co_await expression.
    const std::function<QCoro::Task<std::optional<QString>>()> readItem = [store = m_deviceStore] {
        return store.read(QString::fromLatin1(kItemKey));
    };
    const std::optional<QString> text = co_await _protected(readItem);
    if (!text) co_return std::nullopt;
    const SecretBytes json = SecretBytes::utf8(*text); // the record carries the vault key
    co_return parseJsonObject(json.text());
}

QCoro::Task<void> DeviceAccess::save(Json record) {
    const WipeTextMembers wipeRecord(record); // it carries the vault key
    QPointer<DeviceAccess> self{this};
    const bool pinRecord = co_await m_pin->exists();
    if (!self) throw interrupted();
    // An existing PIN record decides first, so saving stays with the PIN even if the device has
    // gained an owner check since.
    if (pinRecord) {
        co_await m_pin->save(std::move(record));
        co_return;
    }
    // Asked here as well as in _protected, because a missing owner check must lead to the PIN
    // instead of ending in a failure.
    const bool ownerCheck = co_await m_ownerCheck.canAuthenticate();
    if (!self) throw interrupted();
    if (!ownerCheck) {
        // Without an owner check the access goes under a PIN, which is created first.
        co_await m_pin->save(std::move(record));
        co_return;
    }
    QString text = QString::fromUtf8(secretJsonText(record).view());
    // text is captured by reference, so the action holds no second string that wipeWritten would
    // miss. It outlives the action, which is awaited before this coroutine ends.
    const std::function<QCoro::Task<void>()> writeItem = [store = m_deviceStore, &text] {
        return store.write(QString::fromLatin1(kItemKey), text);
    };
    const WipedOnExit wipeWritten(text);
    co_await _protected(writeItem);
}

QCoro::Task<void> DeviceAccess::forget() {
    QPointer<DeviceAccess> self{this};
    const bool pinRecord = co_await m_pin->exists();
    if (!self) throw interrupted();
    if (pinRecord)
        co_await m_pin->forget();
    else
        co_await m_deviceStore.remove(QString::fromLatin1(kItemKey)); // deleting needs no owner check
}

QCoro::Task<bool> DeviceAccess::hasSavedAccess() {
    QPointer<DeviceAccess> self{this};
    const bool pinRecord = co_await m_pin->exists();
    if (!self) throw interrupted();
    if (pinRecord) co_return true;
    co_return co_await m_deviceStore.contains(QString::fromLatin1(kItemKey));
}

QCoro::Task<bool> DeviceAccess::unlocksWithPinOnly() {
    QPointer<DeviceAccess> self{this};
    const bool pinRecord = co_await m_pin->exists();
    if (!self) throw interrupted();
    if (pinRecord) co_return true;
    // Reached only without a PIN record: an available owner check gives false, a missing one true.
    co_return !co_await m_ownerCheck.canAuthenticate();
}

// Only the PIN side caches a key. A PIN read still waiting for its answer will not cache its key
// after this, and a save waiting on that answer fails as cancelled.
void DeviceAccess::lock() {
    m_pin->lock();
}
