// The keychain plug-in against the real Secret Service (GNOME Keyring in the private D-Bus session
// that scripts/test starts), and against a session bus where no Secret Service runs.

#include "core/failures.h"
#include "engine/plugin_registry.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "platform/keychain_store.h"
#include "shell/plugin_registration.h"
#include "storage/device_access.h"
#include "storage/pin_fixture.h"

#include <QSettings>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Each run works in services of its own, so runs never see each other's items.
QString freshIdentifier() {
    return "test.ferrovane." + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool onBareBus() {
    // An unset variable reads as an empty string, so the normal session counts as not bare.
    return qEnvironmentVariable("FV_SESSION_BUS") == QLatin1String("bare");
}

// Runs the task and returns the failure as a copy, so it can be examined after the catch block.
// Other exceptions pass through. If the task succeeds, the test is marked as failed and an empty
// failure is returned, so the caller's checks still run without crashing.
template <typename T> PlatformFailure platformFailureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const PlatformFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no platform failure";
    return PlatformFailure({}, {});
}

class RealKeychain : public ::testing::Test {
protected:
    // Runs after the members below are built, so the messenger and the registry are ready to take
    // the plug-ins.
    RealKeychain() { registerPlugins(registry); }
    // Declared before the registry, which is given a reference to it, and so destroyed after it.
    BinaryMessenger messenger;
    PluginRegistry registry{messenger};
    // GoogleTest builds a fixture for each test, so even tests of one run get different services.
    const QString identifier = freshIdentifier();
};

TEST_F(RealKeychain, AnItemRoundTripsThroughTheSecretService) {
    const KeychainStore store(&messenger, identifier + ".pin", false);
    // A missing item is an ordinary answer, nullopt, and not an exception.
    EXPECT_EQ(runTask(store.read("pin_account")), std::nullopt);
    EXPECT_FALSE(runTask(store.contains("pin_account")));

    // The ç shows that text outside ASCII survives storage.
    runTask(store.write("pin_account", QString::fromUtf8("{\"version\":1,\"salt\":\"ç\"}")));
    EXPECT_EQ(runTask(store.read("pin_account")), QString::fromUtf8("{\"version\":1,\"salt\":\"ç\"}"));
    EXPECT_TRUE(runTask(store.contains("pin_account")));
    // Writing under an existing key replaces the value.
    runTask(store.write("pin_account", "second"));
    EXPECT_EQ(runTask(store.read("pin_account")), QStringLiteral("second"));

    runTask(store.remove("pin_account"));
    EXPECT_EQ(runTask(store.read("pin_account")), std::nullopt);
    runTask(store.remove("pin_account")); // already gone: still fine
}

TEST_F(RealKeychain, AnItemThatMustWaitForTheOwnerIsRefusedRatherThanKeptWithout) {
    // The last argument is what sets this store apart from the one in the round-trip test, where
    // the same kind of write succeeds.
    const KeychainStore store(&messenger, identifier + ".device", true);
    const PlatformFailure failure = platformFailureOf(store.write("active_account", "{}"));
    EXPECT_EQ(failure.code(), "UNSUPPORTED_PROTECTION");
    EXPECT_EQ(failure.details(), QVariant::fromValue<qint64>(-4));
    // The store itself still answers, so only the write was refused, and it left nothing behind.
    EXPECT_FALSE(runTask(store.contains("active_account")));
}

TEST_F(RealKeychain, SavedAccessGoesUnderAPinAndComesBack) {
    ScriptedPinPrompt prompt;
    const VaultCrypto crypto;
    DeviceAccess device(crypto, &messenger, identifier, prompt.function());
    EXPECT_FALSE(runTask(device.hasSavedAccess()));

    // Two answers are queued: saving asks for a new PIN, and reading after the lock asks for it
    // again. The list of questions below confirms that nothing else was asked.
    prompt.answers = {kRightPin, kRightPin};
    runTask(device.save(savedAccess("token-1")));
    EXPECT_TRUE(runTask(device.hasSavedAccess()));
    // Without this the read would not show that the PIN can open what was saved.
    device.lock();
    EXPECT_EQ(runTask(device.read()), savedAccess("token-1"));
    EXPECT_EQ(prompt.asked, (QList<PinQuestion>{PinQuestion::Choose, PinQuestion::Unlock}));

    runTask(device.forget());
    EXPECT_FALSE(runTask(device.hasSavedAccess()));
    // Opens the same service that the device access uses for its PIN, to look beneath it:
    // forgetting must also remove the attempt counter.
    const KeychainStore pins(&messenger, identifier + ".pin", false);
    EXPECT_FALSE(runTask(pins.contains("pin_attempts")));
}

// Runs as its own test, keychain_without_secret_service, on a session bus that has no Secret
// Service and cannot start one.
TEST(KeychainWithoutSecretService, ReportsNotAvailableAndKeepsNothingElsewhere) {
    // On the normal bus a Secret Service exists and the calls would succeed, so the test is
    // skipped there.
    if (!onBareBus()) GTEST_SKIP() << "runs as keychain_without_secret_service";
    BinaryMessenger messenger;
    PluginRegistry registry(messenger);
    registerPlugins(registry);
    const KeychainStore store(&messenger, freshIdentifier() + ".pin", false);
    // Write, read and contains must fail alike. In particular contains may not answer false, which
    // would pass off an absent service as an absent item.
    for (const PlatformFailure& failure :
         {platformFailureOf(store.write("pin_account", "secret")), platformFailureOf(store.read("pin_account")),
          platformFailureOf(store.contains("pin_account"))}) {
        EXPECT_EQ(failure.code(), "UNAVAILABLE");
        EXPECT_EQ(failure.details(), QVariant::fromValue<qint64>(-25291));
    }
    // No plain-text stand-in took the item.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

} // namespace
