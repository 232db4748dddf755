// An installed copy updates itself as a person's would: `cmake --install` into a temporary prefix,
// a newer build of it signed with the release tool onto a local website over HTTPS, and the
// installed program pointed at both. Two views of the same flow:
//   - the App library of the installation in a real window of this process, signed in to the
//     reference server with the vault open, with the real update framework and bridge: the
//     relaunch waits while the updates dialog is open, and goes once it is closed and the vault
//     has locked, the saved access and the offline copy as they were;
//   - the installed program itself: it checks at start, installs the new build, relaunches into it
//     (the same process, now running the new release) and the new release starts with the saved
//     access and the offline copy untouched.

#include "engine/view_controller.h"
#include "fixtures/qt_printers.h"
#include "fixtures/release_site.h"
#include "fixtures/run_task.h"
#include "platform/keychain_store.h"
#include "shell/desktop_updater.h"
#include "shell/plugin_registration.h"
#include "shell/updater/update_window.h"
#include "shell/updater/updater.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

template <typename Condition> bool waitUntil(Condition condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && !condition(); waited += 20)
        QTest::qWait(20);
    return condition();
}

template <typename W = QWidget> W* child(const QWidget& root, const char* name) {
    return root.findChild<W*>(QString::fromLatin1(name));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (scripts/test provides one)";
        // The installation, as a person makes it.
        QProcess install;
        install.start("cmake", {"--install", FV_BUILD_DIR, "--prefix", prefix()});
        ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0)
            << install.readAllStandardError().toStdString();
        running = QFileInfo(releases() + "/current").symLinkTarget();
        ASSERT_TRUE(QFileInfo::exists(running + "/release.json"));
        const QByteArray info = fileBytes(running + "/release.json");
        version = QString::fromUtf8(info).section('"', 3, 3);
        build = QString::fromUtf8(info).section('"', 7, 7);
        newer = QStringLiteral("%1-%2").arg(version).arg(build.toInt() + 1);

        // A newer build of the same program, signed and published.
        const QString folder = dir.filePath("newer");
        QDir().mkpath(folder);
        for (const char* file : {"ferrovane", "libferrovane-app.so"})
            ASSERT_TRUE(QFile::copy(running + "/" + file, folder + "/" + file));
        QFile release(folder + "/release.json");
        ASSERT_TRUE(release.open(QIODevice::WriteOnly));
        release.write(
            QStringLiteral("{\"version\": \"%1\", \"build\": \"%2\"}\n").arg(version).arg(build.toInt() + 1).toUtf8());
        release.close();
        key = site.newKey("release");
        site.publish(folder, key, "Build de teste.");

        // The keyring entries of this test only.
        identifier = "test.ferrovane.update-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        registerPlugins(registry);

        environment = {
            {"FERROVANE_WEBSITE_URL", site.websiteUrl()},         {"FERROVANE_EXTRA_CA", site.caFile()},
            {"FERROVANE_UPDATE_PUBLIC_KEY", site.publicKey(key)}, {"FERROVANE_API_BASE_URL", server.baseUrl()},
            {"FERROVANE_DATA_DIR", dir.filePath("data")},         {"FERROVANE_APP_IDENTIFIER", identifier}};
    }

    void TearDown() override {
        if (identifier.isEmpty()) return;
        runTask(pins().remove("pin_account"));
        runTask(pins().remove("pin_attempts"));
    }

    KeychainStore pins() { return KeychainStore(&messenger, identifier + ".pin", false); }
    QString prefix() const { return dir.filePath("prefix"); }
    QString releases() const { return prefix() + "/lib/ferrovane"; }
    QStringList listing() const {
        return QDir(releases()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // What a person keeps on this device: an offline copy and a saved access in the keyring.
    void keepSavedData() {
        QDir().mkpath(dir.filePath("data"));
        QFile cache(dir.filePath("data/ferrovane-cache-v1.json"));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(R"({"version":1,"user_id":"u","sealed":"…"})");
        cache.close();
        runTask(pins().write("pin_account", "{\"version\":1,\"sealed\":\"acesso salvo\"}"));
    }

    void expectDataIntact() {
        EXPECT_EQ(fileBytes(dir.filePath("data/ferrovane-cache-v1.json")),
                  R"({"version":1,"user_id":"u","sealed":"…"})");
        EXPECT_EQ(runTask(pins().read("pin_account")), QString("{\"version\":1,\"sealed\":\"acesso salvo\"}"));
    }

    TestServer server;
    ReleaseSite site{server};
    QTemporaryDir dir;
    QString running, version, build, newer, key, identifier;
    QList<std::pair<QString, QString>> environment;
    BinaryMessenger messenger;
    PluginRegistry registry{messenger};
};

} // namespace

TEST_F(UpdateEndToEnd, TheRelaunchWaitsWhileTheUpdatesDialogIsOpenAndGoesOnceTheVaultHasLocked) {
    for (const auto& [name, value] : environment)
        qputenv(name.toUtf8().constData(), value.toUtf8());
    const QString email = QStringLiteral("ana@example.com");
    const QString password = QStringLiteral("senha de entrada");
    server.addAccount(email, password, TestServer::kAuthenticatorSecret);

    // The shell's main window, around the installed App library.
    QWidget window;
    window.resize(1000, 700);
    auto* view = new ViewController(&window);
    view->resize(window.size());
    registerPlugins(view->registry());
    ASSERT_TRUE(view->start(releases() + "/current")) << view->errorString().toStdString();
    window.show();
    const auto shown = [&window](const char* name) {
        QWidget* found = child(window, name);
        return found && found->isVisible();
    };

    // The person signs in, saves this device's access with a PIN and creates the vault; the app
    // keeps the saved access in the keyring and writes the offline copy.
    QTest::keyClicks(child<QLineEdit>(window, "emailField"), email);
    QTest::keyClicks(child<QLineEdit>(window, "loginPasswordField"), password);
    QTest::keyClicks(child<QLineEdit>(window, "codeField"), server.authenticatorCode(TestServer::kAuthenticatorSecret));
    QTest::mouseClick(child<QPushButton>(window, "signIn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown("pinDialog"); }, 20000));
    QTest::keyClicks(child<QLineEdit>(window, "pinField"), "482915");
    QTest::keyClicks(child<QLineEdit>(window, "confirmField"), "482915");
    QTest::mouseClick(child<QPushButton>(window, "primaryButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown("createVault") && child(window, "createVault")->isEnabled(); }, 20000));
    QTest::mouseClick(child<QPushButton>(window, "createVault"), Qt::LeftButton);
    const QString offlineCopy = dir.filePath("data/ferrovane-cache-v1.json");
    ASSERT_TRUE(waitUntil([&] { return shown("lockButton") && fileBytes(offlineCopy).contains("\"user_id\""); }, 20000))
        << "lock shown: " << shown("lockButton")
        << ", message: " << child<QLabel>(window, "messageLine")->text().toStdString()
        << ", data: " << QDir(dir.filePath("data")).entryList(QDir::Files).join(' ').toStdString();
    const QByteArray savedCopy = fileBytes(offlineCopy);
    const std::optional<QString> savedAccess = runTask(pins().read("pin_account"));
    ASSERT_TRUE(savedAccess.has_value());

    // The framework of the installation, and the bridge the shell builds around it.
    std::optional<QString> relaunched;
    std::optional<bool> lockedAtRelaunch;
    AppSettings settings = AppSettings::load(true);
    auto updater = std::make_unique<Updater>(Updater::configFor(settings, releases() + "/current"),
                                             std::make_unique<UpdateSettings>(dir.filePath("shell.ini")),
                                             [&](const QString& program) {
                                                 relaunched = program;
                                                 lockedAtRelaunch = !shown("lockButton") && shown("deviceUnlock");
                                             });
    Updater* framework = updater.get();
    framework->setAutomaticallyChecks(false);
    DesktopUpdater bridge(&view->messenger(), identifier, std::move(updater), BundleInfo::read(running));

    // The person opens the updates dialog from the account menu, and asks for a check there.
    child<QMenu>(window, "accountMenuOptions")->findChild<QAction*>("updates")->trigger();
    ASSERT_TRUE(waitUntil([&] { return shown("updatesDialog"); }, 10000));
    framework->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return framework->window()->heading() == "Nova versão disponível"; }, 30000));
    QTest::mouseClick(framework->window()->findChild<QPushButton*>("installButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return framework->window()->heading() == "Atualização pronta"; }, 60000))
        << framework->window()->body().toStdString();

    // Three questions while the dialog stays open: the relaunch waits, the vault stays open and the
    // running release stays current.
    QTest::qWait(6500);
    EXPECT_FALSE(relaunched.has_value()) << "relaunched under an open dialog";
    EXPECT_TRUE(shown("lockButton"));
    EXPECT_EQ(QFileInfo(releases() + "/current").symLinkTarget(), running);

    QTest::mouseClick(child<QDialog>(window, "updatesDialog")->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return relaunched.has_value(); }, 5000));
    EXPECT_EQ(lockedAtRelaunch, true) << "relaunched with the vault open";
    EXPECT_EQ(*relaunched, releases() + "/current/ferrovane");
    EXPECT_EQ(QFileInfo(QFileInfo(releases() + "/current").symLinkTarget()).fileName(), newer);
    EXPECT_EQ(fileBytes(offlineCopy), savedCopy);
    EXPECT_EQ(runTask(pins().read("pin_account")), savedAccess);
    for (const auto& [name, value] : environment)
        qunsetenv(name.toUtf8().constData());
}

TEST_F(UpdateEndToEnd, TheInstalledProgramUpdatesItselfAndRelaunchesIntoTheNewReleaseWithItsDataIntact) {
    keepSavedData();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("home/config"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(prefix() + "/bin/ferrovane", {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString exe = QStringLiteral("/proc/%1/exe").arg(app.processId());

    // It looks at the feed as it starts, installs the new build and, the app being idle, relaunches:
    // the same process now runs the new release's program, and the new release clears the old.
    const QString newProgram = releases() + "/" + newer + "/ferrovane";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(exe).symLinkTarget() == newProgram; }, 90000))
        << QFileInfo(exe).symLinkTarget().toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(waitUntil(
        [&] {
            return listing() == QStringList{newer, "current"};
        },
        20000))
        << listing().join(' ').toStdString();
    expectDataIntact();

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
}
