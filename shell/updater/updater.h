#pragma once
// The update framework's controller: it looks at the signed feed of releases (at start and once a
// day when automatic checks are on, or when the person asks), downloads the release for this
// computer's architecture, verifies its signature and contents, installs it beside the running
// copy, and relaunches into it once its delegate lets it. Nothing unsigned, signed by another key,
// older than the running copy or different from what the feed announced is ever installed, nothing
// from an expired feed or one older than a feed already seen (feed_freshness.h), and nothing into
// a releases folder others may write into.

#include "core/idle_timer.h"
#include "core/settings.h"
#include "release/bundle_info.h"
#include "release/release_feed.h"
#include "release/release_signing.h"
#include "shell/updater/install_location.h"
#include "shell/updater/release_installer.h"
#include "shell/updater/software_updater.h"
#include "shell/updater/update_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <memory>

class UpdateFetcher;
class UpdateWindow;

class Updater : public QObject, public SoftwareUpdater {
    Q_OBJECT
public:
    static constexpr std::chrono::hours kCheckInterval{24};
    // Starts the program of the release just made current (relaunch::request in the shell).
    using Relaunch = std::function<void(const QString& program)>;

    struct Config {
        QUrl feedUrl;
        QByteArray publicKey; // the Ed25519 key releases are signed with; not 32 bytes: nothing is trusted
        QString extraCaFile;
        QString programFolder; // the running program's folder
        QString architecture;  // the key of this computer's download in the feed
    };
    // The feed below the website, the key of the settings, this program and this computer.
    static Config configFor(const AppSettings& settings, const QString& programFolder);

    // dailyTimer defaults to a real timer.
    Updater(Config config, std::unique_ptr<UpdateSettings> settings, Relaunch relaunch,
            std::unique_ptr<IdleTimer> dailyTimer = {}, QObject* parent = nullptr);
    ~Updater() override;

    void setDelegate(UpdaterDelegate* delegate) override { m_delegate = delegate; }
    void start() override;
    bool automaticallyChecks() const override { return m_settings->automaticallyChecks(); }
    void setAutomaticallyChecks(bool on) override { m_settings->setAutomaticallyChecks(on); }
    bool automaticallyDownloads() const override { return m_settings->automaticallyDownloads(); }
    void setAutomaticallyDownloads(bool on) override { m_settings->setAutomaticallyDownloads(on); }
    std::optional<QDateTime> lastCheck() const override { return m_settings->lastCheck(); }
    void checkForUpdates() override;
    bool updatesFromSystem() const override { return m_location.kind() == InstallLocation::Kind::System; }
    bool canVerifyUpdates() const override { return m_config.publicKey.size() == release_signing::kPublicKeyBytes; }

    // The framework's window (hidden until a step shows it).
    UpdateWindow* window() const { return m_window; }

private:
    enum class Step { Idle, Checking, Downloading, Waiting };

    void scheduleAutomaticCheck();
    QCoro::Task<void> check(bool shown);
    QCoro::Task<ReleaseFeed> verifiedFeed();
    QCoro::Task<void> install(ReleaseFeed feed, bool shown);
    void relaunchWhenAllowed(const QString& releaseFolder);
    QString cannotInstallNote() const;

    Config m_config;
    std::unique_ptr<UpdateSettings> m_settings;
    Relaunch m_relaunch;
    std::unique_ptr<IdleTimer> m_dailyTimer;
    InstallLocation m_location;
    ReleaseInstaller m_installer;
    BundleInfo m_running;
    UpdaterDelegate* m_delegate = nullptr;
    UpdateFetcher* m_fetcher;
    UpdateWindow* m_window;
    Step m_step = Step::Idle;
    std::optional<ReleaseFeed> m_offered; // found and shown, waiting for "Instalar atualização"
};
