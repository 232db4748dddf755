/*
 * Carries an update from feed to relaunch. start and checkForUpdates lead to check, which gets a
 * feed from verifiedFeed, compares versions and then either shows the offer or goes on to install;
 * install ends in relaunchWhenAllowed. m_step lets one update run at a time: check leaves when it
 * is not Idle, and a failure sets it back. m_offered carries a feed from the offer page to the
 * install button. check and install are coroutines that can outlive this object, so after a wait
 * they test a QPointer before they touch members.
 */
#include "shell/updater/updater.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "release/release_signing.h"
#include "release/release_version.h"
#include "shell/updater/feed_freshness.h"
#include "shell/updater/update_fetcher.h"
#include "shell/updater/update_window.h"

#include <QFile>
#include <QPointer>
#include <QSysInfo>

namespace {

// Far more than a feed of one release needs, far less than anything that could hurt.
constexpr qint64 kLargestFeed = 256 * 1024;
constexpr qint64 kLargestSignature = 1024;

MessageFailure notSigned() {
    return MessageFailure(
        QStringLiteral("A lista de versões não tem uma assinatura válida do Ferrovane. Nada foi instalado."));
}

} // namespace

Updater::Config Updater::configFor(const AppSettings& settings, const QString& programFolder) {
    Config config;
    config.feedUrl = QUrl(settings.websiteUrl + QLatin1Char('/') + QString::fromLatin1(ReleaseFeed::kSiteFolder) +
                          QLatin1Char('/') + QString::fromLatin1(ReleaseFeed::kFileName));
    try {
        config.publicKey = fromBase64(settings.updatePublicKey.toStdString()).view().toByteArray();
    } catch (const MessageFailure&) {
        // A malformed key trusts nothing, like a missing one.
    }
    config.extraCaFile = settings.extraCaFile;
    config.programFolder = programFolder;
    config.architecture = QSysInfo::currentCpuArchitecture();
    return config;
}

Updater::Updater(Config config, std::unique_ptr<UpdateSettings> settings, Relaunch relaunch,
                 std::unique_ptr<IdleTimer> dailyTimer, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_settings(std::move(settings))
    , m_relaunch(std::move(relaunch))
    , m_dailyTimer(dailyTimer ? std::move(dailyTimer) : std::make_unique<QtIdleTimer>())
    , m_location(InstallLocation::of(m_config.programFolder))
    , m_installer(m_location)
    , m_running(BundleInfo::read(m_config.programFolder))
    , m_fetcher(new UpdateFetcher(m_config.extraCaFile, this))
    , m_window(new UpdateWindow) {
    connect(m_window, &UpdateWindow::installRequested, this, [this] {
        if (!m_offered || m_step != Step::Idle) return;
        ReleaseFeed offered = std::move(*m_offered);
        // Taken out before install starts, so a second click finds no offer. The task that install
        // returns is dropped: a QCoro task starts at once and runs on without being awaited.
        m_offered.reset();
        install(std::move(offered), true);
    });
    connect(m_window, &UpdateWindow::cancelRequested, m_fetcher, &UpdateFetcher::cancel);
}

Updater::~Updater() {
    m_dailyTimer->cancel();
    // The window was created without a parent, so it is deleted here; the fetcher is a child and
    // goes with this object.
    delete m_window;
}

void Updater::start() {
    // Only an installation this user owns updates itself; others are never checked on their own.
    if (m_location.kind() != InstallLocation::Kind::SelfUpdating) return;
    // Before the first check: prune deletes by prefix and would take away a download that check
    // had begun.
    m_installer.prune();
    scheduleAutomaticCheck();
    if (automaticallyChecks()) check(false);
}

void Updater::scheduleAutomaticCheck() {
    m_dailyTimer->start(kCheckInterval, [self = QPointer<Updater>(this)] {
        // Scheduling the next day replaces this callback, captures and all: go on with a copy.
        const QPointer<Updater> updater = self;
        if (!updater) return;
        // The setting is read at each tick and the timer runs on regardless, so switching it on
        // again takes effect at the next tick.
        if (updater->automaticallyChecks()) updater->check(false);
        updater->scheduleAutomaticCheck();
    });
}

void Updater::checkForUpdates() {
    check(true);
}

QString Updater::cannotInstallNote() const {
    if (m_location.kind() == InstallLocation::Kind::System)
        return QStringLiteral("Esta instalação recebe atualizações pelo gerenciador de pacotes do sistema: atualize "
                              "o Ferrovane por ele.");
    if (m_location.kind() == InstallLocation::Kind::WritableByOthers)
        return QStringLiteral("Outras contas deste computador podem alterar a pasta %1, onde o Ferrovane está "
                              "instalado; por segurança, ele não se atualiza ali. Retire dela a permissão de escrita "
                              "do grupo e dos outros (chmod go-w) para voltar a receber atualizações.")
            .arg(m_location.releasesFolder());
    return QStringLiteral("Esta cópia do Ferrovane não roda de uma instalação e não se atualiza sozinha.");
}

QCoro::Task<void> Updater::check(bool shown) {
    if (m_step != Step::Idle) {
        // One update at a time; a person who asks again sees where the running one is.
        if (shown && m_window->isHidden()) m_window->show();
        co_return;
    }
    QPointer<Updater> self{this};
    m_step = Step::Checking;
    m_offered.reset();
    if (shown) m_window->showChecking();
    try {
        ReleaseFeed feed = co_await verifiedFeed();
        if (!self) co_return;
        // Reached only with a verified feed, so a check that fails before this leaves the old
        // date.
        m_settings->setLastCheck(QDateTime::currentDateTimeUtc());
        const auto running = ReleaseVersion::parse(m_running.version, m_running.build);
        if (!running)
            throw MessageFailure(
                QStringLiteral("Esta cópia do Ferrovane não informa a sua versão; não há como compará-la."));
        const ReleaseVersion offered = *ReleaseVersion::parse(feed.version, feed.build);
        if (offered < *running)
            throw MessageFailure(QStringLiteral("A versão oferecida (%1, build %2) é anterior à instalada (%3, build "
                                                "%4) e foi recusada. Nada foi instalado.")
                                     .arg(feed.version, feed.build, m_running.version, m_running.build));
        if (offered == *running) {
            m_step = Step::Idle;
            if (shown) m_window->showUpToDate(m_running.version, m_running.build);
            co_return;
        }
        const bool canInstall = m_location.kind() == InstallLocation::Kind::SelfUpdating;
        // Only an unasked check with automatic downloads on, in an installation that can update
        // itself, installs without asking; otherwise the offer is shown, even when nobody asked
        // for the check.
        if (shown || !automaticallyDownloads() || !canInstall) {
            m_step = Step::Idle;
            m_window->showFound(feed.version, feed.build, m_running.version, m_running.build, feed.notes, canInstall,
                                canInstall ? QString() : cannotInstallNote());
            // Moved after showFound has read it, and kept only where installing is possible: the
            // install handler does nothing without an offer.
            if (canInstall) m_offered = std::move(feed);
            co_return;
        }
        m_step = Step::Idle;
        co_await install(std::move(feed), false);
    } catch (const Failure& failure) {
        // The failure may come from the fetcher going away with this object, so self is tested
        // before any member is used.
        if (!self) co_return;
        m_step = Step::Idle;
        // An automatic check that fails stays quiet: the next one tries again.
        if (shown) m_window->showFailure(failure.text());
    }
}

QCoro::Task<ReleaseFeed> Updater::verifiedFeed() {
    // A malformed key arrives here empty, since configFor leaves it unset on that error, and is
    // refused before any request is sent.
    if (m_config.publicKey.size() != release_signing::kPublicKeyBytes)
        throw MessageFailure(QStringLiteral("Esta compilação do Ferrovane não tem a chave que verifica as "
                                            "atualizações; nenhuma atualização pode ser instalada."));
    const QUrl signatureUrl = m_config.feedUrl.resolved(QUrl(QString::fromLatin1(ReleaseFeed::kSignatureFileName)));
    const QByteArray feed = co_await m_fetcher->fetch(m_config.feedUrl, kLargestFeed);
    const QByteArray signatureText = co_await m_fetcher->fetch(signatureUrl, kLargestSignature);
    QByteArray signature;
    try {
        signature = fromBase64(signatureText.trimmed().toStdString()).view().toByteArray();
    } catch (const MessageFailure&) {
        throw notSigned();
    }
    // The signature covers the bytes as received, so it is checked before they are parsed;
    // unsigned bytes do not reach the parser.
    if (!release_signing::verify(release_signing::feedMessage(feed), signature, m_config.publicKey)) throw notSigned();
    ReleaseFeed parsed = ReleaseFeed::parse(feed);
    const quint64 highestSeen = m_settings->highestFeedSequence();
    feed_freshness::check(parsed, highestSeen, QDateTime::currentDateTimeUtc());
    // Raised only after signature and freshness have passed, and not lowered here: with 7 stored,
    // an accepted feed numbered 9 stores 9.
    if (*parsed.sequence > highestSeen) m_settings->setHighestFeedSequence(*parsed.sequence);
    co_return parsed;
}

QCoro::Task<void> Updater::install(ReleaseFeed feed, bool shown) {
    QPointer<Updater> self{this};
    m_step = Step::Downloading;
    // One open file from download to unpacking: the bytes whose signature is checked are the
    // bytes unpacked, whatever happens to the name in the folder meanwhile.
    std::unique_ptr<QFile> archive;
    try {
        // The iterator points into feed, which is this coroutine's own copy and stays unchanged,
        // so it holds across the waits below.
        const auto download = feed.downloads.constFind(m_config.architecture);
        if (download == feed.downloads.cend())
            throw MessageFailure(QStringLiteral("Ainda não há uma versão do Ferrovane %1 para este computador (%2).")
                                     .arg(feed.version, m_config.architecture));
        archive = m_installer.newDownload();
        if (shown) m_window->showDownloading(0, download->size);
        const auto progress = [self, shown, total = download->size](qint64 received) {
            if (self && shown) self->m_window->showDownloading(received, total);
        };
        co_await m_fetcher->download(m_config.feedUrl.resolved(QUrl(download->file)), download->size, archive.get(),
                                     progress);
        if (!self) co_return;
        if (shown) m_window->showVerifying();
        const std::optional<QByteArray> digest = release_signing::fileDigest(*archive);
        // The signed message is built from version, build, architecture, size and digest, so a
        // signature made for another release or architecture does not match.
        if (!digest ||
            !release_signing::verify(release_signing::downloadMessage(feed.version, feed.build, m_config.architecture,
                                                                      download->size, *digest),
                                     download->signature, m_config.publicKey))
            throw MessageFailure(
                QStringLiteral("O arquivo baixado não tem uma assinatura válida do Ferrovane. Nada foi instalado."));
        const QString folder = co_await m_installer.place(archive.get(), feed.version, feed.build);
        if (!self) co_return;
        archive->remove();
        // Waiting lasts until the relaunch, so daily checks return at once and do not download the
        // release again; a failed makeCurrent sets Idle again.
        m_step = Step::Waiting;
        if (shown) m_window->showReady(feed.version);
        relaunchWhenAllowed(folder);
    } catch (const Failure& failure) {
        // Null when the failure came before newDownload returned. The file belongs to this
        // coroutine, so it is removed even when the updater is gone.
        if (archive) archive->remove();
        if (!self) co_return;
        m_step = Step::Idle;
        if (shown) m_window->showFailure(failure.text());
    }
}

void Updater::relaunchWhenAllowed(const QString& releaseFolder) {
    // The delegate may keep this closure for long, so it holds a copy of the path and a QPointer.
    // The link changes only when it runs: if the program ends before, the link still leads to the
    // old release, and prune at the next start removes the placed folder.
    const auto relaunch = [self = QPointer<Updater>(this), releaseFolder] {
        if (!self) return;
        try {
            self->m_installer.makeCurrent(releaseFolder);
        } catch (const Failure& failure) {
            self->m_step = Step::Idle;
            // Shown for automatic updates as well, unlike the failures in check and install.
            self->m_window->showFailure(failure.text());
            return;
        }
        self->m_relaunch(self->m_location.currentProgram());
    };
    if (m_delegate && m_delegate->shouldPostponeRelaunch(relaunch)) return;
    relaunch();
}
