/*
 * Checks the plugin registration and the platform plugins behind it, without a real browser or any
 * keychain entry. A shared fixture registers the plugins on its own messenger, and the tests then
 * either construct a plugin on that messenger or call it by channel name. Tasks are driven to
 * their end by runTask, so results and exceptions can be checked in line.
 */
#include "engine/plugin_registry.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "core/failures.h"
#include "platform/device_owner_check.h"
#include "platform/keychain_store.h"
#include "platform/url_launcher.h"
#include "shell/plugin_registration.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

namespace {

// Receives what QDesktopServices hands to the browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> received;
public slots:
    void open(const QUrl& url) { received.append(url); }
};

class ShellPlugins : public ::testing::Test {
protected:
    ShellPlugins() { registerPlugins(registry); }
    // Must stay above the registry, which is built with a reference to it; the constructor body
    // that registers the plugins runs after both exist.
    BinaryMessenger messenger;
    PluginRegistry registry{messenger};
};

TEST_F(ShellPlugins, AreRegisteredInOrderEachOnItsChannel) {
    EXPECT_EQ(registry.keys(), (QStringList{"keychain", "device_owner", "url_launcher"}));
    for (const char* channel : {KeychainStore::kChannel, DeviceOwnerCheck::kChannel, UrlLauncher::kChannel})
        EXPECT_TRUE(messenger.hasHandler(QString::fromLatin1(channel))) << channel;
}

TEST_F(ShellPlugins, TheDeviceOwnerCheckAnswersNoOnThisPlatform) {
    EXPECT_FALSE(runTask(DeviceOwnerCheck(&messenger).canAuthenticate()));
}

TEST_F(ShellPlugins, OnlyWebAddressesAreHandedToTheBrowser) {
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    // Registered as well so that a file address let through by mistake lands in the received list,
    // where the last check sees it.
    QDesktopServices::setUrlHandler("file", &browser, "open");
    const UrlLauncher launcher(&messenger);
    EXPECT_TRUE(runTask(launcher.openUrl(QUrl("https://ferrovane.example/criar-conta/"))));
    EXPECT_FALSE(runTask(launcher.openUrl(QUrl("file://localhost/etc/passwd"))));
    // The scheme is an accepted one, but there is no host.
    EXPECT_FALSE(runTask(launcher.openUrl(QUrl("https://"))));
    // URL handlers are process-wide, so they are removed before the browser object goes out of
    // scope.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(browser.received, QList<QUrl>{QUrl("https://ferrovane.example/criar-conta/")});
}

TEST_F(ShellPlugins, KeychainCallsThatCannotBeHonouredFailBeforeTheKeychainIsAsked) {
    const MethodChannel channel(&messenger, KeychainStore::kChannel);
    const QVariantMap goodOptions{
        {"accessibility", "unlocked_this_device"}, {"synchronizable", false}, {"user_presence", false}};
    // In order: no service, an empty key, a write without a value, no options, an unknown
    // accessibility, and synchronizable set to true.
    const struct {
        QString method;
        QVariantMap arguments;
    } cases[] = {
        {"read", {{"key", "k"}, {"options", goodOptions}}},
        {"read", {{"service", "s"}, {"key", ""}, {"options", goodOptions}}},
        {"write", {{"service", "s"}, {"key", "k"}, {"options", goodOptions}}},
        {"read", {{"service", "s"}, {"key", "k"}}},
        {"write",
         {{"service", "s"},
          {"key", "k"},
          {"value", "v"},
          {"options", QVariantMap{{"accessibility", "always"}, {"synchronizable", false}, {"user_presence", false}}}}},
        {"write",
         {{"service", "s"},
          {"key", "k"},
          {"value", "v"},
          {"options", QVariantMap{{"accessibility", "unlocked_this_device"},
                                  {"synchronizable", true},
                                  {"user_presence", false}}}}},
    };
    for (const auto& c : cases) {
        try {
            runTask(channel.invokeMethod(c.method, c.arguments));
            // Reached only when the call returns normally; an exception of another type leaves the
            // loop and fails the test.
            ADD_FAILURE() << "accepted " << c.method.toStdString();
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), "BAD_ARGUMENTS");
            EXPECT_EQ(e.details(), QVariant::fromValue<qint64>(-50));
        }
    }
    // An unknown method is told apart from bad arguments by its exception type.
    EXPECT_THROW(runTask(channel.invokeMethod("list", QVariantMap{})), MissingPluginException);
}

} // namespace

#include "registration_test.moc"
