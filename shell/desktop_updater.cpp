#include "shell/desktop_updater.h"

#include <QPointer>

namespace {
// What a call gets once the bridge is gone: the same as a channel nobody answers.
QCoro::Task<QVariant> unanswered(QString method) {
    throw MissingPluginException(method);
    co_return QVariant();
}
} // namespace

DesktopUpdater::DesktopUpdater(BinaryMessenger* messenger, const QString& appIdentifier,
                               std::unique_ptr<SoftwareUpdater> updater, BundleInfo bundle,
                               std::unique_ptr<IdleTimer> retryTimer, QObject* parent)
    : QObject(parent)
    , m_channel(messenger, appIdentifier + QStringLiteral("/updates"))
    , m_updater(std::move(updater))
    , m_bundle(std::move(bundle))
    , m_retryTimer(retryTimer ? std::move(retryTimer) : std::make_unique<QtIdleTimer>()) {
    m_updater->setDelegate(this);
    m_channel.setMethodCallHandler([self = QPointer<DesktopUpdater>(this)](MethodCall call) {
        return self ? self->handle(std::move(call)) : unanswered(call.method);
    });
    m_updater->start();
}

DesktopUpdater::~DesktopUpdater() {
    m_retryTimer->cancel();
    m_channel.setMethodCallHandler({});
    m_updater->setDelegate(nullptr);
}

QCoro::Task<QVariant> DesktopUpdater::handle(MethodCall call) {
    if (call.method == QLatin1String("status")) co_return status();
    if (call.method == QLatin1String("check")) {
        m_updater->checkForUpdates();
        co_return QVariant();
    }
    if (call.method == QLatin1String("setAutomatic")) {
        if (call.arguments.typeId() != QMetaType::Bool)
            throw PlatformException(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Opção inválida"));
        const bool on = call.arguments.toBool();
        m_updater->setAutomaticallyChecks(on);
        m_updater->setAutomaticallyDownloads(on);
        co_return QVariant();
    }
    throw MissingPluginException(call.method);
}

QVariantMap DesktopUpdater::status() const {
    // Downloads count only while checks are on: without checks nothing is ever downloaded.
    const bool automatic = m_updater->automaticallyChecks() && m_updater->automaticallyDownloads();
    const std::optional<QDateTime> lastCheck = m_updater->lastCheck();
    QVariantMap status{
        {QStringLiteral("automatic"), automatic},
        {QStringLiteral("version"), m_bundle.version},
        {QStringLiteral("build"), m_bundle.build},
        {QStringLiteral("lastCheck"), lastCheck ? lastCheck->toUTC().toString(Qt::ISODate) : QString()},
    };
    // A copy the package manager updates has no switch of its own; the app says where updates come from.
    if (m_updater->updatesFromSystem()) status.insert(QStringLiteral("systemPackage"), true);
    // A build without the key that verifies updates says so before anyone asks for a check.
    if (!m_updater->canVerifyUpdates()) status.insert(QStringLiteral("cannotUpdate"), true);
    return status;
}

bool DesktopUpdater::shouldPostponeRelaunch(std::function<void()> relaunch) {
    // A second relaunch while the app is being asked replaces the first; one round of questions is enough.
    const bool asking = static_cast<bool>(m_relaunch);
    m_relaunch = std::move(relaunch);
    if (!asking) askApp();
    return true;
}

QCoro::Task<void> DesktopUpdater::askApp() {
    QPointer<DesktopUpdater> self{this};
    bool ready = false;
    try {
        const QVariant answer = co_await m_channel.invokeMethod(QStringLiteral("prepareForUpdate"));
        ready = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const PlatformException&) {
    } catch (const MissingPluginException&) {
    } catch (const CodecException&) {
    }
    if (!self || !m_relaunch) co_return;
    if (ready) {
        std::exchange(m_relaunch, {})();
        co_return;
    }
    // Busy, gone or confused: the update waits, and the app is asked again later.
    m_retryTimer->start(kRetryPeriod, [self] {
        if (self) self->askApp();
    });
}
