// The update framework against a real HTTPS release site: the feed and downloads published and
// signed by the release tool, an installation in a temporary prefix, the framework's window
// driven as a person would. Whatever a release is refused for, the installation stays as it was.

#include "fixtures/qt_printers.h"
#include "fixtures/release_site.h"
#include "fixtures/virtual_idle_timer.h"
#include "release/release_archive.h"
#include "release/release_signing.h"
#include "shell/updater/update_window.h"
#include "shell/updater/updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Publishes signed releases on a local site, lays out an installation, runs an Updater over it and
// reads the outcome from the window's text, the held relaunch and the listing of the releases
// folder. A test prepares the copy and the site, calls startFramework, then checks by hand or
// calls start. An install has two steps: the new folder is placed beside the old one, and later
// the relaunch callback turns the current link to it. Calling startFramework again stands for a
// restart, as the settings file is kept between calls.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The ASSERT macros need a function returning void, and a failure leaves only this helper: the
// test goes on, marked as failed.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Waiting runs the event loop, which the network replies and the window need. The time counted is
// the sum of the 10 ms waits, so the real time can be longer. The condition is asked once more at
// the end, so it counts if it came true during the last wait, and it must be harmless to evaluate
// twice.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs && !condition(); waited += 10)
        QTest::qWait(10);
    return condition();
}

// An installation as `cmake --install` lays it out, in a temporary prefix.
class InstalledCopy {
public:
    InstalledCopy(const QString& version, const QString& build) {
        QDir().mkpath(releases());
        ReleaseSite::writeProgramFolder(folderOf(version, build), version, build);
        // The target is a bare name such as 0.1.0-1, so the link is relative to the folder it lies
        // in.
        QFile::link(version + "-" + build, QDir(releases()).filePath("current"));
    }
    QString releases() const { return m_prefix.filePath("lib/ferrovane"); }
    QString folderOf(const QString& version, const QString& build) const {
        return QDir(releases()).filePath(version + "-" + build);
    }
    // Qt gives the target as an absolute path, so it can be compared with folderOf.
    QString current() const { return QFileInfo(QDir(releases()).filePath("current")).symLinkTarget(); }
    // Everything in the releases folder, links with their targets.
    QStringList listing() const {
        // Hidden entries are included so that a leftover .download- file would show up in the
        // comparisons, and System brings in links whose target is gone. Sorting by name lets the
        // tests compare with a fixed list.
        QStringList entries;
        for (const QFileInfo& entry :
             QDir(releases())
                 .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            entries << (entry.isSymLink() ? entry.fileName() + " -> " + QFileInfo(entry.symLinkTarget()).fileName()
                                          : entry.fileName());
        return entries;
    }

private:
    QTemporaryDir m_prefix;
};

// The delegate the shell's bridge would be: it holds every relaunch until the test lets it go.
struct HeldRelaunch final : UpdaterDelegate {
    int asked = 0;
    std::function<void()> relaunch;
    // Keeps the callback instead of calling it. Until the framework has asked once, relaunch is
    // empty and calling it would throw.
    bool shouldPostponeRelaunch(std::function<void()> r) override {
        ++asked;
        relaunch = std::move(r);
        return true;
    }
};

class UpdaterTest : public ::testing::Test {
protected:
    // One server serves the whole suite, while each test gets its own site and signing key on it.
    static void SetUpTestSuite() { tls = new TestServer; }
    static void TearDownTestSuite() {
        delete tls;
        tls = nullptr;
    }

    UpdaterTest()
        : site(*tls)
        , key(site.newKey("release")) {}

    // The framework of the copy running from programFolder, trusting publicKey (default: the site's key).
    void startFramework(const QString& programFolder, std::optional<QString> publicKey = {}) {
        // The new Updater is built before the assignment destroys the previous one, and both use
        // the same shell.ini. The time of the last check, the automatic settings and the number of
        // the last feed accepted therefore carry over, unless a test removes that file.
        AppSettings settings;
        settings.websiteUrl = site.websiteUrl();
        settings.extraCaFile = site.caFile();
        // A given but empty key is kept as it is and stands for a build without one; only a
        // missing argument falls back to the site's key.
        settings.updatePublicKey = publicKey.value_or(site.publicKey(key));
        auto timer = std::make_unique<VirtualIdleTimer>();
        daily = timer.get();
        // The callback notes the program it is told to start, so no process is launched. The
        // timer's pointer was taken above because the timer is moved away here.
        updater = std::make_unique<Updater>(
            Updater::configFor(settings, programFolder),
            std::make_unique<UpdateSettings>(settingsDir.filePath("shell.ini")),
            [this](const QString& program) { relaunched = program; }, std::move(timer));
        updater->setDelegate(&delegate);
    }

    // Publishes a release made of stand-in files.
    void publish(const QString& version, const QString& build, const QString& signingKey = {}) {
        const QString folder = work.filePath(version + "-" + build);
        ReleaseSite::writeProgramFolder(folder, version, build);
        // The one key signs both the feed and the archive, so a case that wants only the archive
        // signed wrongly has to sign the feed again afterwards.
        site.publish(folder, signingKey.isEmpty() ? key : signingKey);
    }

    // The name ends in this machine's architecture, for example ferrovane-0.2.0-2-x86_64.tar.gz,
    // so the path matches only what was published for the machine running the test.
    QString archiveOf(const QString& version, const QString& build) const {
        return QDir(site.updatesFolder())
            .filePath(
                QStringLiteral("ferrovane-%1-%2-%3.tar.gz").arg(version, build, QSysInfo::currentCpuArchitecture()));
    }

    QString signatureFile() const { return QDir(site.updatesFolder()).filePath("feed.json.sig"); }

    // Signs the published feed again with another key file.
    void resignFeed(const QString& keyFile) {
        // What is signed is feedMessage of the file's bytes, not the bare bytes. Using the release
        // code's own function keeps this signature in the form the updater checks.
        const QByteArray signature = ReleaseKey::load(keyFile).sign(release_signing::feedMessage(bytesOf(site.feedFile())));
        writeBytes(signatureFile(), signature.toBase64() + "\n");
    }

    QJsonObject publishedFeed() const { return QJsonDocument::fromJson(bytesOf(site.feedFile())).object(); }

    // Changes the published feed and signs it again with the right key: what only the holder of
    // the key could serve, e.g. a feed signed before the expiry and the number existed.
    void editFeed(const std::function<void(QJsonObject&)>& edit) {
        QJsonObject feed = publishedFeed();
        edit(feed);
        // Written before signing, because resignFeed reads the feed back from disk.
        writeBytes(site.feedFile(), QJsonDocument(feed).toJson());
        resignFeed(key);
    }

    UpdateWindow* window() const { return updater->window(); }
    // The heading alone is not enough: automatic checks are expected to stay out of sight, so a
    // page counts only when it is on screen.
    bool showing(const QString& heading) const { return window()->isVisible() && window()->heading() == heading; }
    // Finds the button by its object name, so these tests depend on the names given in the window.
    void press(const char* button) const {
        QTest::mouseClick(window()->findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // A check the person asks for, up to its last page (or to the offer, pressing "Instalar atualização").
    QString checkByHand(bool install = true) {
        // The wait below needs the search page, or already the final one, to be up when this call
        // returns; otherwise it would end before the check had begun.
        updater->checkForUpdates();
        EXPECT_TRUE(waitUntil([&] { return !showing("Procurando atualizações…"); }));
        // An installation that may not update itself gets the offer with this button hidden, and
        // the check then ends at the offer. isHidden asks about the button itself, whatever the
        // state of the window around it.
        if (install && showing("Nova versão disponível") &&
            !window()->findChild<QPushButton*>("installButton")->isHidden()) {
            press("installButton");
            // Either final page ends the wait, so a failed install is reported by its heading and
            // not by a timeout.
            EXPECT_TRUE(
                waitUntil([&] { return showing("Atualização pronta") || showing("Não foi possível atualizar"); }));
        }
        return window()->heading();
    }

    static inline TestServer* tls = nullptr;
    ReleaseSite site;
    QString key;
    QTemporaryDir work;
    QTemporaryDir settingsDir;
    HeldRelaunch delegate;
    VirtualIdleTimer* daily = nullptr;
    std::optional<QString> relaunched;
    // Declared last and so destroyed first: it holds a pointer to delegate, and its callback
    // writes to relaunched. For a similar reason site stands before key, which is made from it.
    std::unique_ptr<Updater> updater;
};

} // namespace

TEST_F(UpdaterTest, ACheckByHandInstallsTheNewReleaseBesideTheRunningOneAndRelaunchesWhenAllowed) {
    InstalledCopy copy("0.1.0", "1");
    publish("0.2.0", "2");
    startFramework(copy.folderOf("0.1.0", "1"));
    EXPECT_FALSE(updater->lastCheck().has_value());

    updater->checkForUpdates();
    // The steps are taken one by one here, not through checkByHand, so that the offer can be
    // looked at before it is accepted.
    ASSERT_TRUE(waitUntil([&] { return showing("Nova versão disponível"); })) << window()->heading().toStdString();
    EXPECT_EQ(window()->body(), "O Ferrovane 0.2.0 (build 2) está disponível. Você tem a versão 0.1.0 (build 1).");
    EXPECT_TRUE(updater->lastCheck().has_value());
    press("installButton");
    ASSERT_TRUE(waitUntil([&] { return showing("Atualização pronta"); })) << window()->body().toStdString();

    // Verified and placed beside the running copy, which stays current until the relaunch.
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "0.2.0-2", "current -> 0.1.0-1"}));
    EXPECT_FALSE(relaunched.has_value());
    QFile program(QDir(copy.folderOf("0.2.0", "2")).filePath("ferrovane"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "program 0.2.0\n");
    // The execute permission has to survive packing and unpacking, or the relaunch could not start
    // the program.
    EXPECT_TRUE(program.permissions() & QFile::ExeOwner);

    // Turns the link first and then asks for the program through it, so the path to start is
    // current/ferrovane and not one inside a version's folder.
    delegate.relaunch();
    EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "0.2.0-2", "current -> 0.2.0-2"}));
    EXPECT_EQ(relaunched, QDir(copy.releases()).filePath("current/ferrovane"));

    // The new release, once started, clears the old one away.
    relaunched.reset();
    startFramework(copy.folderOf("0.2.0", "2"));
    // Keeps start from asking the site, which leaves the clearing as its only visible work. The
    // listing is read straight afterwards, so the clearing has to be done when start returns.
    updater->setAutomaticallyChecks(false);
    updater->start();
    EXPECT_EQ(copy.listing(), (QStringList{"0.2.0-2", "current -> 0.2.0-2"}));
}

TEST_F(UpdaterTest, RefusedReleasesLeaveTheInstallationAsItWas) {
    const QString unsignedFeed =
        QStringLiteral("A lista de versões não tem uma assinatura válida do Ferrovane. Nada foi instalado.");
    const QString unsignedDownload =
        QStringLiteral("O arquivo baixado não tem uma assinatura válida do Ferrovane. Nada foi instalado.");
    struct Case {
        const char* name;
        std::function<void()> publishRelease;
        QString message;
    };
    const auto flipLastByte = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Flips the lowest bit of the byte before the last. The length stays the same, so it has
        // to be the signature that refuses the file and not the check for an incomplete download.
        // The file must have at least two bytes.
        bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x01);
        // Reading left the position at the end, where the write would append a second copy.
        file.seek(0);
        file.write(bytes);
    };
    // The functions run in the loop below, one case at a time, each publishing over the one before
    // on the same site. In the older release, build 5 is higher than the installed build 1 but
    // version 0.0.9 is below 0.1.0: the version decides before the build does.
    const Case cases[] = {
        {"a flipped byte in the feed",
         [&] {
             publish("0.2.0", "2");
             QFile feed(site.feedFile());
             ASSERT_TRUE(feed.open(QIODevice::ReadWrite));
             // Only one letter changes, so the feed is still valid JSON and nothing but the
             // signature can tell the difference.
             QByteArray text = feed.readAll().replace("Correções", "Correcões");
             // Emptying the file also brings the position back to the start; without it the new
             // text would follow the old.
             feed.resize(0);
             feed.write(text);
         },
         unsignedFeed},
        {"a feed signed by another key", [&] { publish("0.2.0", "2", site.newKey("feed-signer")); }, unsignedFeed},
        {"an older release", [&] { publish("0.0.9", "5"); },
         QStringLiteral("A versão oferecida (0.0.9, build 5) é anterior à instalada (0.1.0, build 1) e foi recusada. "
                        "Nada foi instalado.")},
        {"a flipped byte in the download",
         [&] {
             publish("0.2.0", "2");
             // The feed is left alone, so it passes its own check and the refusal has to come from
             // the archive.
             flipLastByte(archiveOf("0.2.0", "2"));
         },
         unsignedDownload},
        {"a download signed by another key",
         [&] {
             publish("0.2.0", "2", site.newKey("download-signer"));
             resignFeed(key); // the feed that lists it is signed with the right one
         },
         unsignedDownload},
        {"a signed download that is not the release announced",
         [&] {
             // The right key signs everything here, but the folder holds a file beyond those
             // writeProgramFolder lays out. A good signature alone must not be enough: the content
             // has to match the release announced.
             const QString folder = work.filePath("with-extra");
             ReleaseSite::writeProgramFolder(folder, "0.2.0", "2");
             QFile extra(QDir(folder).filePath("extra.sh"));
             ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
             site.publish(folder, key);
         },
         QStringLiteral("O pacote baixado não corresponde à versão anunciada. Nada foi instalado.")},
        {"a truncated download",
         [&] {
             publish("0.2.0", "2");
             QFile archive(archiveOf("0.2.0", "2"));
             // Half an archive would fail the signature too. The message expected is the one for
             // an incomplete download, so the size has to be judged first.
             ASSERT_TRUE(archive.resize(archive.size() / 2));
         },
         QStringLiteral("O download da atualização ficou incompleto. Nada foi instalado.")},
    };
    for (const Case& c : cases) {
        InstalledCopy copy("0.1.0", "1");
        c.publishRelease();
        startFramework(copy.folderOf("0.1.0", "1"));
        EXPECT_EQ(checkByHand(), "Não foi possível atualizar") << c.name;
        EXPECT_EQ(window()->body(), c.message) << c.name;
        EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "current -> 0.1.0-1"})) << c.name;
        // The delegate lives through all the cases, so a relaunch asked for in an earlier one
        // would show here as well.
        EXPECT_EQ(delegate.asked, 0) << c.name;
        EXPECT_FALSE(relaunched.has_value()) << c.name;
        window()->hide();
    }
}

TEST_F(UpdaterTest, TheRunningReleaseIsUpToDateAndABuildWithoutAKeyTrustsNothing) {
    InstalledCopy copy("0.2.0", "2");
    publish("0.2.0", "2");
    startFramework(copy.folderOf("0.2.0", "2"));
    EXPECT_EQ(checkByHand(), "O Ferrovane está atualizado");
    EXPECT_EQ(window()->body(), "Você já tem a versão mais recente: 0.2.0 (build 2).");

    // A newer release is on offer, so the failures below come from the key and not from having
    // nothing to install.
    publish("0.3.0", "3");
    // The empty text is passed on as a key and does not fall back to the site's. All three must
    // end in the same message, whether the key is missing or cannot be used.
    for (const QString& wrongKey : {QString(), QStringLiteral("não é Base64"), QStringLiteral("c2hvcnQ=")}) {
        startFramework(copy.folderOf("0.2.0", "2"), wrongKey);
        EXPECT_EQ(checkByHand(), "Não foi possível atualizar");
        EXPECT_EQ(window()->body(), "Esta compilação do Ferrovane não tem a chave que verifica as atualizações; "
                                    "nenhuma atualização pode ser instalada.");
        EXPECT_EQ(copy.listing(), (QStringList{"0.2.0-2", "current -> 0.2.0-2"}));
    }
}

TEST_F(UpdaterTest, AutomaticChecksRunAtStartAndDailyAndInstallWithoutAWindowWhenDownloadsAreOn) {
    InstalledCopy copy("0.1.0", "1");
    startFramework(copy.folderOf("0.1.0", "1"));
    EXPECT_TRUE(updater->automaticallyChecks()) << "a fresh installation looks for updates by itself";
    EXPECT_TRUE(updater->automaticallyDownloads());

    // Nothing published yet: the check at start fails quietly.
    updater->start();
    // A quiet failure gives no sign to wait for, hence a fixed time.
    QTest::qWait(500);
    EXPECT_FALSE(window()->isVisible());
    // A check that failed does not count as one made, so the date stays empty.
    EXPECT_FALSE(updater->lastCheck().has_value());

    // A day later there is a release: it is downloaded, verified and installed with no window.
    publish("0.2.0", "2");
    daily->advance(Updater::kCheckInterval);
    // The framework asks about the relaunch once the release is in place, which makes this the
    // sign that the install without a window has ended.
    ASSERT_TRUE(waitUntil([&] { return delegate.asked == 1; }));
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(updater->lastCheck().has_value());
    EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "0.2.0-2", "current -> 0.1.0-1"}));
    delegate.relaunch();
    EXPECT_EQ(copy.current(), copy.folderOf("0.2.0", "2"));
    EXPECT_TRUE(relaunched.has_value());
}

TEST_F(UpdaterTest, WithAutomaticDownloadsOffACheckOffersTheReleaseAndWithChecksOffNothingIsAsked) {
    InstalledCopy copy("0.1.0", "1");
    publish("0.2.0", "2");
    startFramework(copy.folderOf("0.1.0", "1"));
    // Set before start, which begins a check by itself.
    updater->setAutomaticallyDownloads(false);
    updater->start();
    ASSERT_TRUE(waitUntil([&] { return showing("Nova versão disponível"); }));
    EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "current -> 0.1.0-1"}));
    press("laterButton");

    startFramework(copy.folderOf("0.1.0", "1"));
    updater->setAutomaticallyChecks(false);
    // The first run's check is already recorded in the shared settings, so this holds a date, and
    // any new successful check would change it.
    const std::optional<QDateTime> before = updater->lastCheck();
    updater->start();
    // Covers the daily check as well as the one at start: with checks off, neither may ask the
    // site.
    daily->advance(Updater::kCheckInterval);
    QTest::qWait(500);
    EXPECT_EQ(updater->lastCheck(), before);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(UpdaterTest, AnInstallationOfAnotherAccountIsLeftToThePackageManager) {
    // Root could write into the folder whoever owns it, so this test shows that the owner is what
    // counts and not whether writing would succeed.
    if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another account needs root";
    InstalledCopy copy("0.1.0", "1");
    // Only the releases folder itself changes hands; the version's folder inside it and the link
    // keep their owner.
    ASSERT_EQ(::chown(QFile::encodeName(copy.releases()).constData(), 65534, 65534), 0);
    publish("0.2.0", "2");
    startFramework(copy.folderOf("0.1.0", "1"));
    EXPECT_TRUE(updater->updatesFromSystem());

    updater->start();
    QTest::qWait(300);
    EXPECT_FALSE(updater->lastCheck().has_value()) << "a system installation looked for updates by itself";

    // A check by hand still looks and tells what is new. It stops at the offer because the install
    // button is hidden.
    EXPECT_EQ(checkByHand(), "Nova versão disponível");
    EXPECT_TRUE(window()->body().endsWith("Esta instalação recebe atualizações pelo gerenciador de pacotes do "
                                          "sistema: atualize o Ferrovane por ele."));
    EXPECT_FALSE(window()->findChild<QPushButton*>("installButton")->isVisible());
    EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "current -> 0.1.0-1"}));
}

TEST_F(UpdaterTest, AProgramOutsideAnInstallationNeverUpdatesItself) {
    // The program's files are complete, but no current link or releases folder surrounds them, and
    // that alone rules out an update.
    const QString buildFolder = work.filePath("build/bin");
    ReleaseSite::writeProgramFolder(buildFolder, "0.1.0", "1");
    publish("0.2.0", "2");
    startFramework(buildFolder);
    // Not the package manager's either, so the person gets a different explanation from the one
    // for a system installation.
    EXPECT_FALSE(updater->updatesFromSystem());
    EXPECT_EQ(checkByHand(), "Nova versão disponível");
    EXPECT_TRUE(
        window()->body().endsWith("Esta cópia do Ferrovane não roda de uma instalação e não se atualiza sozinha."));
    EXPECT_FALSE(window()->findChild<QPushButton*>("installButton")->isVisible());
}

TEST_F(UpdaterTest, ThePublishedFeedIsNumberedOneAboveTheSitesFeedAndExpiresAfterItsValidity) {
    // Gives the time left in days with fractions. The tolerance of 0.01 day used below is 864
    // seconds, a little over 14 minutes, which leaves room for the publishing to take its time.
    const auto expiresInDays = [&] {
        const QDateTime expires = QDateTime::fromString(publishedFeed().value("expires").toString(), Qt::ISODate);
        EXPECT_TRUE(expires.isValid());
        return QDateTime::currentDateTimeUtc().secsTo(expires) / 86400.0;
    };
    publish("0.2.0", "2");
    // The site is new in each test and has no feed yet, so the numbering begins at 1.
    EXPECT_EQ(publishedFeed().value("sequence").toInteger(), 1);
    EXPECT_NEAR(expiresInDays(), 30, 0.01) << "valid for 30 days by default";

    // Built by hand because the fixture's publish takes no further options for the release tool.
    const QString folder = work.filePath("0.3.0-3");
    ReleaseSite::writeProgramFolder(folder, "0.3.0", "3");
    site.publish(folder, key, "Notas.", {"--valid-days", "7"});
    EXPECT_EQ(publishedFeed().value("sequence").toInteger(), 2);
    EXPECT_NEAR(expiresInDays(), 7, 0.01);
    // The same release again renews the feed, under the next number.
    site.publish(folder, key);
    EXPECT_EQ(publishedFeed().value("sequence").toInteger(), 3);
    EXPECT_NEAR(expiresInDays(), 30, 0.01);

    // One value below the allowed range, one above it and one that is not a number. The tool must
    // refuse each before it touches the feed, which the last check confirms by its number.
    for (const char* days : {"0", "367", "trinta"})
        EXPECT_THROW(site.publish(folder, key, "Notas.", {"--valid-days", days}), std::runtime_error) << days;
    EXPECT_EQ(publishedFeed().value("sequence").toInteger(), 3) << "a refused publication changed the feed";
}

TEST_F(UpdaterTest, OnlyAnUnexpiredFeedNumberedAtLeastAsHighAsTheLastOneAcceptedIsTaken) {
    const QString offered = QStringLiteral("Nova versão disponível");
    const QString refused = QStringLiteral("Não foi possível atualizar");
    const QString incomplete = QStringLiteral(
        "A lista de versões não informa a validade ou o número de sequência e foi recusada. Nada foi instalado.");
    InstalledCopy copy("0.1.0", "1");
    // A check by an earlier start of the program, which leaves what it saw in its settings.
    const auto checkedBefore = [&] {
        startFramework(copy.folderOf("0.1.0", "1"));
        EXPECT_EQ(checkByHand(false), offered);
        window()->hide();
    };
    struct Case {
        const char* name;
        std::function<void()> serve;
        QString heading;
        QString body;
    };
    const Case cases[] = {
        {"a fresh feed", [&] { publish("0.2.0", "2"); }, offered,
         "O Ferrovane 0.2.0 (build 2) está disponível. Você tem a versão 0.1.0 (build 1)."},
        {"an expired feed",
         [&] {
             publish("0.2.0", "2");
             // Signed again with the right key, so the date is the only ground for refusing it.
             editFeed([](QJsonObject& feed) { feed["expires"] = "2026-01-01T00:00:00Z"; });
         },
         refused,
         "A lista de versões venceu em 01/01/2026 00:00 (UTC) e foi recusada: o site de atualizações pode estar "
         "parado numa versão antiga, ou a data deste computador está errada. Nada foi instalado."},
        {"an older feed served again after a newer one",
         [&] {
             publish("0.2.0", "2");
             // The feed and its signature are kept as a pair: put back together later they still
             // verify, and only the number can give the older feed away.
             const QByteArray olderFeed = bytesOf(site.feedFile());
             const QByteArray olderSignature = bytesOf(signatureFile());
             publish("0.3.0", "3");
             checkedBefore();
             writeBytes(site.feedFile(), olderFeed);
             writeBytes(signatureFile(), olderSignature);
         },
         refused,
         "A lista de versões (número %1) é mais antiga que outra já recebida (número %2) e foi recusada. Nada foi "
         "instalado."},
        {"the same feed again",
         [&] {
             publish("0.2.0", "2");
             // The number seen is now equal to the one served again. Equal has to pass, or a
             // second check of an unchanged site would fail.
             checkedBefore();
         },
         offered, "O Ferrovane 0.2.0 (build 2) está disponível. Você tem a versão 0.1.0 (build 1)."},
        {"a feed without a sequence number",
         [&] {
             publish("0.2.0", "2");
             editFeed([](QJsonObject& feed) { feed.remove("sequence"); });
         },
         refused, incomplete},
        {"a feed without an expiry",
         [&] {
             publish("0.2.0", "2");
             editFeed([](QJsonObject& feed) { feed.remove("expires"); });
         },
         refused, incomplete},
    };
    for (const Case& c : cases) {
        // Without this, the number remembered from one case could refuse the feed of the next.
        QFile::remove(settingsDir.filePath("shell.ini")); // a device that has seen nothing yet
        c.serve();
        QString body = c.body;
        if (body.contains("%1")) {
            // The numbers the site gave the two feeds.
            const qint64 older = publishedFeed().value("sequence").toInteger();
            // The older feed is back on the site by now, and the newer one was published right
            // after it, one number higher. The two cases before this one used numbers 1 and 2, so
            // the older feed is 3 and the newer 4. Each arg fills the lowest marker left, the
            // older number first.
            body = body.arg(older).arg(older + 1);
        }
        // Started after the feed is in place, so whatever an earlier check saw has to come back
        // from the settings file and not from memory.
        startFramework(copy.folderOf("0.1.0", "1"));
        EXPECT_EQ(checkByHand(false), c.heading) << c.name;
        EXPECT_EQ(window()->body(), body) << c.name;
        EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "current -> 0.1.0-1"})) << c.name;
        window()->hide();
    }
}

TEST_F(UpdaterTest, TheDownloadIsUnpackedFromTheVeryFileWhoseSignatureWasChecked) {
    InstalledCopy copy("0.1.0", "1");
    publish("0.2.0", "2");
    // Another archive of the same release, with a program of someone else's.
    const QString otherFolder = work.filePath("other");
    // Same version, build and layout as the real release, so that only the program's content tells
    // which archive was unpacked.
    ReleaseSite::writeProgramFolder(otherFolder, "0.2.0", "2");
    writeBytes(QDir(otherFolder).filePath("ferrovane"), "program of someone else\n");
    const QString otherArchive = work.filePath("other.tar.gz");
    release_archive::pack(otherFolder, otherArchive);

    // A tar first in the PATH that, like another writer of the releases folder, puts that archive
    // in place of the download under its name once the signature is checked, then runs the real tar.
    const QString realTar = QStandardPaths::findExecutable("tar");
    ASSERT_FALSE(realTar.isEmpty());
    QDir().mkpath(work.filePath("bin"));
    const QString swapper = work.filePath("bin/tar");
    const QString swapped = work.filePath("swapped");
    // The script copies the other archive beside the download and renames it over the download's
    // name. A rename leaves a file that is already open untouched, so an unpacking that holds on
    // to the checked file still reads the right bytes, while one that opens the name again gets
    // the other program. The touched file records that the swap took place.
    writeBytes(swapper, QStringLiteral("#!/bin/sh\n"
                                       "for download in '%1'/.download-*; do\n"
                                       "  [ -e \"$download\" ] && cp '%2' \"$download.swap\" && "
                                       "mv -f \"$download.swap\" \"$download\" && touch '%3'\n"
                                       "done\n"
                                       "exec '%4' \"$@\"\n")
                            .arg(copy.releases(), otherArchive, swapped, realTar)
                            .toUtf8());
    QFile::setPermissions(swapper, QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(work.filePath("bin")) + ":" + path);

    startFramework(copy.folderOf("0.1.0", "1"));
    const QString heading = checkByHand();
    // The PATH belongs to the whole process, so it is put back before the first assertion that
    // could leave the test.
    qputenv("PATH", path);
    // Without a swap the checks below would pass and prove nothing.
    ASSERT_TRUE(QFile::exists(swapped)) << "the download was never swapped";
    EXPECT_EQ(heading, "Atualização pronta") << window()->body().toStdString();
    QFile program(QDir(copy.folderOf("0.2.0", "2")).filePath("ferrovane"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // Content from the published release, not from the other archive, shows which file was
    // unpacked.
    EXPECT_EQ(program.readAll(), "program 0.2.0\n");
}

TEST_F(UpdaterTest, AReleasesFolderOthersMayWriteIntoIsNeverUpdated) {
    publish("0.2.0", "2");
    const std::pair<const char*, QFile::Permissions> cases[] = {
        {"the group", QFile::WriteGroup},
        {"everyone", QFile::WriteOther},
    };
    for (const auto& [who, permission] : cases) {
        InstalledCopy copy("0.1.0", "1");
        // The folder gets the usual rwxr-xr-x plus one more bit, so the cases are 775 and 757.
        // Each write permission has to be enough by itself to stop updates.
        ASSERT_TRUE(QFile::setPermissions(copy.releases(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                               QFile::ExeOther | permission));
        // The check by hand at the end of the first case records a date, which would make the
        // second case's test for an empty one fail.
        QFile::remove(settingsDir.filePath("shell.ini"));
        startFramework(copy.folderOf("0.1.0", "1"));
        // The folder still belongs to the account running the test, so this is not taken for a
        // system installation and gets its own message.
        EXPECT_FALSE(updater->updatesFromSystem()) << who;

        updater->start();
        QTest::qWait(300);
        EXPECT_FALSE(updater->lastCheck().has_value()) << who << ": it looked for updates by itself";

        EXPECT_EQ(checkByHand(), "Nova versão disponível") << who;
        // The message names the folder by its canonical path, so the expected text resolves links
        // too, as the temporary folder may be reached through one.
        EXPECT_TRUE(window()->body().endsWith(
            QStringLiteral("Outras contas deste computador podem alterar a pasta %1, onde o Ferrovane está instalado; "
                           "por segurança, ele não se atualiza ali. Retire dela a permissão de escrita do grupo e dos "
                           "outros (chmod go-w) para voltar a receber atualizações.")
                .arg(QFileInfo(copy.releases()).canonicalFilePath())))
            << who << ": " << window()->body().toStdString();
        EXPECT_FALSE(window()->findChild<QPushButton*>("installButton")->isVisible()) << who;
        EXPECT_EQ(copy.listing(), (QStringList{"0.1.0-1", "current -> 0.1.0-1"})) << who;
        window()->hide();
    }
}
