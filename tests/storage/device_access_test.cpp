/*
 * Checks how DeviceAccess chooses between two homes for the saved access: a PIN record, which wins
 * once it exists, and a device item used when the owner check is available. The tests seed a fake
 * keychain, feed PIN answers through a scripted prompt and run the coroutines to their end with
 * runTask. The keychain's call log and the prompt's list of questions then show which route was
 * taken, beyond the value returned. Answers have to be in the script before the task that asks for
 * them runs.
 */
#include "core/failures.h"
#include "fixtures/fake_plugins.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "storage/device_access.h"
#include "storage/pin_fixture.h"

#include <gtest/gtest.h>

namespace {

// DeviceAccess gets just the common prefix of these two service names in the fixture, so they must
// keep its suffixes. With another name a seeded item would go unseen, and a check for no calls
// would pass on an empty log.
const QString kDevice = QStringLiteral("test.ferrovane.device");
const QString kPin = QStringLiteral("test.ferrovane.pin");
const QString kItemKey = QStringLiteral("active_account");

class DeviceAccessTest : public ::testing::Test {
protected:
    // An empty result means the task succeeded. An exception of another type passes through and
    // fails the test instead of looking like a message.
    template <typename T> QString failureOf(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
            return {};
        } catch (const MessageFailure& failure) {
            return failure.text();
        }
    }
    QList<QString> methodsOn(const QString& service) const {
        QList<QString> methods;
        for (const auto& call : keychain.callsFor(service))
            methods.append(call.method);
        return methods;
    }

    // Order matters: the fakes are built on messenger, and device takes the prompt and a clock
    // that reads now, so it is constructed last and destroyed first.
    BinaryMessenger messenger;
    FakeKeychain keychain{messenger};
    FakeOwnerCheck owner{messenger, false};
    ScriptedPinPrompt prompt;
    qint64 now = 1'700'000'000'000;
    const VaultCrypto crypto;
    DeviceAccess device{crypto, &messenger, QStringLiteral("test.ferrovane"), prompt.function(),
                        [this] { return now; }};
};

// Both items exist and the owner check is available, so getting token-1 instead of
// old-device-token shows that the PIN record decides the route.
TEST_F(DeviceAccessTest, APinRecordTakesPrecedenceAndTheDeviceItemIsNeverTouched) {
    owner.canAuthenticate = true;
    keychain.setItem(kDevice, kItemKey, text(savedAccess("old-device-token")), true);
    keychain.setItem(kPin, "pin_account", text(pinRecord()));

    prompt.answers = {kRightPin};
    EXPECT_EQ(runTask(device.read()), savedAccess("token-1"));
    runTask(device.save(savedAccess("token-2"))); // the key of the read is reused
    EXPECT_EQ(prompt.asked, QList<PinQuestion>{PinQuestion::Unlock});
    EXPECT_TRUE(runTask(device.hasSavedAccess()));

    // lock() drops the PIN key: the next save asks again.
    device.lock();
    prompt.answers = {kRightPin};
    runTask(device.save(savedAccess("token-3")));
    EXPECT_EQ(prompt.asked, (QList<PinQuestion>{PinQuestion::Unlock, PinQuestion::Confirm}));

    runTask(device.forget());
    EXPECT_FALSE(keychain.item(kPin, "pin_account").has_value());
    EXPECT_FALSE(keychain.item(kPin, "pin_attempts").has_value());
    // Holds after forget() too, which removes the PIN items and leaves the old device item stored.
    EXPECT_TRUE(methodsOn(kDevice).isEmpty());
    EXPECT_EQ(keychain.item(kDevice, kItemKey), text(savedAccess("old-device-token")));
    EXPECT_EQ(owner.questions, 0);
}

TEST_F(DeviceAccessTest, WithoutOwnerCheckSavingCreatesAPinAndReadingWithoutOneAsksForTheCheck) {
    EXPECT_EQ(failureOf(device.read()),
              "Configure a senha da sua sessão do Linux para proteger o Ferrovane. A impressão "
              "digital também pode ser usada, quando disponível.");
    EXPECT_FALSE(runTask(device.hasSavedAccess()));

    prompt.answers = {kRightPin};
    runTask(device.save(savedAccess("token-1")));
    EXPECT_EQ(prompt.asked, QList<PinQuestion>{PinQuestion::Choose});
    EXPECT_TRUE(keychain.item(kPin, "pin_account").has_value());
    EXPECT_TRUE(runTask(device.hasSavedAccess()));

    device.lock();
    prompt.answers = {kRightPin};
    EXPECT_EQ(runTask(device.read()), savedAccess("token-1"));
    EXPECT_EQ(prompt.asked, (QList<PinQuestion>{PinQuestion::Choose, PinQuestion::Unlock}));
    // With no owner check the device service may be asked whether an item exists, but a read or
    // write there would fail this loop.
    for (const QString& method : methodsOn(kDevice))
        EXPECT_EQ(method, "contains");
}

TEST_F(DeviceAccessTest, WithOwnerCheckTheItemIsKeptBehindItAndOnlyReadingPrompts) {
    owner.canAuthenticate = true;
    // With the owner check available, an empty store is an ordinary empty result, not the failure
    // seen when the check is missing.
    EXPECT_EQ(runTask(device.read()), std::nullopt);
    runTask(device.save(savedAccess("token-1")));
    const QVariantMap options = keychain.options(kDevice, kItemKey);
    EXPECT_EQ(options.value("user_presence"), true);
    EXPECT_EQ(options.value("synchronizable"), false);
    EXPECT_EQ(options.value("accessibility"), "unlocked_this_device");

    EXPECT_TRUE(runTask(device.hasSavedAccess()));
    // Neither the save nor the existence query may prompt; the count goes to 1 with the read and
    // stays there through forget().
    EXPECT_EQ(keychain.presencePrompts(), 0);
    EXPECT_EQ(runTask(device.read()), savedAccess("token-1"));
    EXPECT_EQ(keychain.presencePrompts(), 1);

    runTask(device.forget());
    EXPECT_EQ(keychain.presencePrompts(), 1);
    EXPECT_FALSE(keychain.item(kDevice, kItemKey).has_value());
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(DeviceAccessTest, KeychainFailuresBecomeMessagesAndLeaveWhatIsStored) {
    const QString cancelled =
        QStringLiteral("Desbloqueio cancelado. Seu acesso continua salvo; tente novamente quando quiser.");
    const auto unavailable = [](qint64 status) {
        return QStringLiteral("O armazenamento protegido está indisponível (código %1). Desbloqueie o aparelho com "
                              "seu código e tente novamente. Se continuar, reinicie o aparelho. Seu cofre não foi "
                              "apagado.")
            .arg(status);
    };
    const QString other = QStringLiteral("Não foi possível acessar a proteção do dispositivo. Confirme o desbloqueio "
                                         "e tente novamente. Seu cofre não foi apagado.");
    // The code picks the message, and the status is shown just in the unavailable one: two codes
    // with statuses -128 and -1 share the cancelled text.
    const struct {
        QString method;
        QString code;
        qint64 status;
        QString message;
    } cases[] = {
        {"read", "CANCELLED", -128, cancelled},
        {"read", "USER_CANCELED", -1, cancelled},
        {"read", "UNAVAILABLE", -25291, unavailable(-25291)},
        {"read", "INTERACTION_NOT_ALLOWED", -25308, unavailable(-25308)},
        {"read", "KEYCHAIN_ERROR", -26276, other},
        {"write", "CANCELLED", -128, cancelled},
        {"write", "UNAVAILABLE", -25291, unavailable(-25291)},
        {"write", "KEYCHAIN_ERROR", -34018, other},
    };
    owner.canAuthenticate = true;
    const QString stored = text(savedAccess("token-1"));
    keychain.setItem(kDevice, kItemKey, stored, true);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.method + " " + c.code).toStdString());
        keychain.failNext(c.code, c.status, c.method, kDevice);
        // Counted per case because the log keeps growing; one more call means the failing one was
        // neither retried nor followed by a cleanup.
        const qsizetype before = keychain.callsFor(kDevice).size();
        EXPECT_EQ(c.method == "read" ? failureOf(device.read()) : failureOf(device.save(savedAccess("token-2"))),
                  c.message);
        EXPECT_EQ(keychain.item(kDevice, kItemKey), stored);
        EXPECT_EQ(keychain.callsFor(kDevice).size(), before + 1) << "a failure was followed by another keychain call";
    }
    // After a cancelled prompt the saved access is still there to be read.
    EXPECT_EQ(runTask(device.read()), savedAccess("token-1"));
}

TEST_F(DeviceAccessTest, StoredTextThatIsNotJsonFailsWithTheDecoderError) {
    owner.canAuthenticate = true;
    keychain.setItem(kDevice, kItemKey, "{not json", true);
    // The prefix alone is compared, which leaves the rest of the message free to vary.
    EXPECT_TRUE(failureOf(device.read()).startsWith("JSON inválido"));
}

} // namespace
