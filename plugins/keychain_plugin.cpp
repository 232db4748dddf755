/*
 * Turns a method call into one QtKeychain job and the job's outcome into a reply. parseRequest
 * checks the whole call first, then the Secret Service is looked for, and only then does makeJob
 * build the job that finished runs to its end. Job errors pass through failure, which picks the
 * code and status for the reply. Nothing is kept between calls: each coroutine owns its request
 * and its job.
 */
#include "plugins/keychain_plugin.h"

#include "engine/method_channel.h"
#include "plugins/keychain_status.h"
#include "plugins/secret_service.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

const QString kOnlyAccessibility = QStringLiteral("unlocked_this_device");

struct KeychainRequest {
    QString method;
    QString service;
    QString key;
    QString value; // for "write"
    bool userPresence = false;
};

PlatformException badArguments(const QString& message) {
    return PlatformException(QStringLiteral("BAD_ARGUMENTS"), message, KeychainStatus::kBadArguments);
}

// The type is checked before the text is taken because toString would also convert other types: a
// number 5 would pass as "5". A missing name gives an invalid QVariant and is refused the same
// way.
QString requiredText(const QVariantMap& arguments, const QString& name) {
    const QVariant value = arguments.value(name);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        throw badArguments(QStringLiteral("\"%1\" must be a non-empty text").arg(name));
    return value.toString();
}

KeychainRequest parseRequest(const MethodCall& call) {
    static const QStringList methods{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("delete"),
                                     QStringLiteral("contains")};
    if (!methods.contains(call.method)) throw MissingPluginException(call.method);
    if (call.arguments.typeId() != QMetaType::QVariantMap)
        throw badArguments(QStringLiteral("arguments must be a map"));
    const QVariantMap arguments = call.arguments.toMap();
    KeychainRequest request;
    request.method = call.method;
    request.service = requiredText(arguments, QStringLiteral("service"));
    request.key = requiredText(arguments, QStringLiteral("key"));
    if (request.method == QLatin1String("write")) {
        const QVariant value = arguments.value(QStringLiteral("value"));
        // Unlike service and key, the value may be empty, so an empty text can be stored.
        if (value.typeId() != QMetaType::QString) throw badArguments(QStringLiteral("\"value\" must be a text"));
        request.value = value.toString();
    }
    const QVariantMap options = arguments.value(QStringLiteral("options")).toMap();
    const QVariant presence = options.value(QStringLiteral("user_presence"));
    const QVariant synchronizable = options.value(QStringLiteral("synchronizable"));
    // The options are required for every method, not only for writes. An option left out gives an
    // invalid QVariant, which matches neither the text nor the Bool type, so {"accessibility":
    // "unlocked_this_device"} alone is refused.
    if (options.value(QStringLiteral("accessibility")) != kOnlyAccessibility ||
        synchronizable.typeId() != QMetaType::Bool || synchronizable.toBool() || presence.typeId() != QMetaType::Bool)
        throw badArguments(QStringLiteral("unknown protection options"));
    request.userPresence = presence.toBool();
    return request;
}

// EntryNotFound has no case here because delete, read and contains treat it as a normal result
// before they call this.
PlatformException failure(QKeychain::Error error, const QString& message) {
    switch (error) {
    case QKeychain::AccessDeniedByUser:
        return {QStringLiteral("CANCELLED"), message, KeychainStatus::kCancelled};
    case QKeychain::AccessDenied:
        return {QStringLiteral("INTERACTION_NOT_ALLOWED"), message, KeychainStatus::kInteractionNotAllowed};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {QStringLiteral("UNAVAILABLE"), message, KeychainStatus::kNotAvailable};
    default:
        return {QStringLiteral("KEYCHAIN_ERROR"), message, KeychainStatus::kFailed};
    }
}

// The waiting coroutine may resume while the job is still emitting finished, so deleting the job
// at once could destroy it under its own signal; deleteLater waits for the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Runs one QtKeychain job to its end. Only the Secret Service may hold the item: the job's
// plain-file fallback stays off.
template <typename Job> QCoro::Task<std::unique_ptr<Job, DeleteLater>> finished(std::unique_ptr<Job, DeleteLater> job) {
    job->setInsecureFallback(false);
    // A job normally deletes itself after finishing. The unique_ptr owns it here, and callers
    // still read its error and text, so self-deletion would leave them a dangling pointer.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(static_cast<QKeychain::Job*>(job.get()), &QKeychain::Job::finished);
    co_return job;
}

template <typename Job> std::unique_ptr<Job, DeleteLater> makeJob(const KeychainRequest& request) {
    std::unique_ptr<Job, DeleteLater> job(new Job(request.service));
    job->setKey(request.key);
    return job;
}

QCoro::Task<QVariant> handleKeychainCall(MethodCall call) {
    const KeychainRequest request = parseRequest(call);
    // Asked after parsing, so a malformed call gets BAD_ARGUMENTS even where no service is
    // running.
    if (!co_await secretServiceAvailable())
        throw PlatformException(QStringLiteral("UNAVAILABLE"), QStringLiteral("no Secret Service on the session bus"),
                                KeychainStatus::kNotAvailable);

    if (request.method == QLatin1String("write")) {
        // Refused before any job exists, so an item already stored under this key stays as it was.
        if (request.userPresence)
            throw PlatformException(QStringLiteral("UNSUPPORTED_PROTECTION"),
                                    QStringLiteral("this keychain cannot ask for the owner's presence per item"),
                                    KeychainStatus::kUnimplemented);
        auto job = makeJob<QKeychain::WritePasswordJob>(request);
        job->setTextData(request.value);
        // finished takes ownership and hands the same job back; job is empty until this
        // assignment, so its error can only be read afterwards.
        job = co_await finished(std::move(job));
        if (job->error() != QKeychain::NoError) throw failure(job->error(), job->errorString());
        co_return QVariant();
    }
    if (request.method == QLatin1String("delete")) {
        auto job = co_await finished(makeJob<QKeychain::DeletePasswordJob>(request));
        // Deleting what is not there leaves the keychain as asked.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            throw failure(job->error(), job->errorString());
        co_return QVariant();
    }
    // "read" and "contains": the backend offers no lookup without the value, so "contains" reads
    // and drops it here; the value never crosses the channel.
    auto job = co_await finished(makeJob<QKeychain::ReadPasswordJob>(request));
    const bool found = job->error() == QKeychain::NoError;
    if (!found && job->error() != QKeychain::EntryNotFound) throw failure(job->error(), job->errorString());
    if (request.method == QLatin1String("contains")) co_return found;
    // A missing item gives an invalid QVariant and a found one its text, so a stored empty text
    // stays distinct from no item.
    co_return found ? QVariant(job->textData()) : QVariant();
}

} // namespace

void KeychainPlugin::registerWith(BinaryMessenger& messenger) {
    MethodChannel(&messenger, QString::fromLatin1(kChannel)).setMethodCallHandler(handleKeychainCall);
}
