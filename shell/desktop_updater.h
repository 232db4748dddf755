#pragma once
// The shell's end of the updates channel (AppIdentifier + "/updates"): it answers the app's
// "status", "check" and "setAutomatic" from the update framework, and holds the framework's
// relaunch into an update until the app answers "prepareForUpdate" with true, asking again every
// 2 seconds for as long as it takes.

#include "core/idle_timer.h"
#include "engine/method_channel.h"
#include "release/bundle_info.h"
#include "shell/updater/software_updater.h"

#include <QObject>
#include <chrono>
#include <memory>

class DesktopUpdater : public QObject, public UpdaterDelegate {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRetryPeriod{2};

    // Takes the framework's controller, becomes its delegate, answers the channel and starts the
    // controller. bundle is the running copy's release; retryTimer defaults to a real timer.
    DesktopUpdater(BinaryMessenger* messenger, const QString& appIdentifier, std::unique_ptr<SoftwareUpdater> updater,
                   BundleInfo bundle, std::unique_ptr<IdleTimer> retryTimer = {}, QObject* parent = nullptr);
    ~DesktopUpdater() override;

    // Always holds the relaunch back, and lets it go once the app says it is ready.
    bool shouldPostponeRelaunch(std::function<void()> relaunch) override;

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QVariantMap status() const;
    QCoro::Task<void> askApp();

    MethodChannel m_channel;
    std::unique_ptr<SoftwareUpdater> m_updater;
    BundleInfo m_bundle;
    std::unique_ptr<IdleTimer> m_retryTimer;
    std::function<void()> m_relaunch;
};
