// Opening the vault from the saved access of this device: online against the reference server
// over HTTPS, and from the offline copy when the server is gone or must not be asked.

#include "core/failures.h"
#include "fixtures/scripted_server.h"
#include "fixtures/test_server.h"
#include "session/device_fixture.h"

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("senha de entrada");

// Each test begins from rememberedDevice, which leaves a device with a saved access and an offline
// copy but nothing open, and then tries one way in: deviceUnlock, openOffline or reconnect. The
// suite's server is shared, so tests that need it gone start their own.
class DeviceUnlockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // A device that signed in to a new account, created its vault and saved one entry, then was
    // started again: remembered, locked, signed out.
    std::unique_ptr<Device> rememberedDevice(TestServer& on = *server) {
        // The default server argument is evaluated at each call, after SetUpTestSuite has set the
        // pointer. The counter is shared by all servers, so e-mails stay unique whichever one is
        // used.
        const QString email = QStringLiteral("aparelho-%1@example.com").arg(++accounts);
        on.addAccount(email, kPassword, TestServer::kAuthenticatorSecret);
        auto device = std::make_unique<Device>(crypto, on.baseUrl(), on.caFile());
        // No clock shift is needed before the code, since each account signs in with one only
        // once.
        device->signIn(email, kPassword, on.authenticatorCode(TestServer::kAuthenticatorSecret));
        runTask(device->session->unlock());
        runTask(device->session->saveItem(Json{{"schema", 2}, {"kind", "login"}, {"title", "Correio"}}, std::nullopt,
                                          false));
        device->restart();
        return device;
    }

    static QString titleOf(const Json& item) { return QString::fromStdString(item["data"]["title"]); }

    static inline TestServer* server = nullptr;
    static inline int accounts = 0;
    VaultCrypto crypto;
};

TEST_F(DeviceUnlockTest, AnExpiredSessionClearsTheTokenButKeepsTheSavedAccess) {
    auto phone = rememberedDevice();
    const auto saved = phone->savedRecord();
    // The trusted session ends on the server (another device signed this one out).
    phone->session->acceptSession(QString::fromStdString((*saved)["token"]), QString());
    // Logs out with the token from the saved record, so the session that ends is the very one
    // deviceUnlock will try to use.
    runTask(phone->session->api(QStringLiteral("/auth/logout"), QStringLiteral("POST"), Json::object()));
    // Drops the session used for the logout, leaving the keychain record as the only trace of the
    // ended one.
    phone->restart();

    runTask(phone->session->run([&] { return phone->session->deviceUnlock(); }));
    EXPECT_EQ(phone->state().message, "A sessão foi revogada ou expirou. Confirme sua conta uma vez para renovar este "
                                      "dispositivo.");
    EXPECT_FALSE(phone->state().token);
    EXPECT_FALSE(phone->state().hasVaultKey());
    EXPECT_FALSE(phone->state().deviceOperation);
    // Compares the whole record, token included: the expired token is cleared in memory only, and
    // the saved access stays as it was.
    EXPECT_EQ(phone->savedRecord(), saved);
}

TEST_F(DeviceUnlockTest, WithTheServerStoppedTheOfflineCopyOpensReadOnly) {
    auto own = std::make_unique<TestServer>();
    auto phone = rememberedDevice(*own);
    // Destroying the server is what makes the device find no connection; the shared one could not
    // be stopped without breaking the other tests.
    own.reset();

    runTask(phone->session->deviceUnlock());
    const VaultSessionState& state = phone->state();
    EXPECT_TRUE(state.offline);
    ASSERT_TRUE(state.hasVaultKey());
    ASSERT_EQ(state.items.size(), 1u);
    EXPECT_EQ(titleOf(state.items[0]), "Correio");
    // Called without run, so the refusal arrives as an exception and its type can be checked.
    EXPECT_THROW(runTask(phone->session->saveItem(Json{{"title", "Novo"}}, std::nullopt, false)), StateFailure);
}

TEST_F(DeviceUnlockTest, LocalOnlyOpeningNeverAsksTheServer) {
    auto phone = rememberedDevice();
    // Answers 500 to whatever it is asked and records it, so even a request whose failure the app
    // would hide shows up in the final check. It takes its TLS setup from the suite's server, so
    // the device's CA file still fits.
    ScriptedServer nobody(*server, [](const ScriptedServer::Request&) { return ScriptedServer::reply(500, "{}"); });
    phone->restart(nobody.baseUrl());

    runTask(phone->session->deviceUnlock(true));
    EXPECT_TRUE(phone->state().offline);
    EXPECT_EQ(phone->state().items.size(), 1u);

    // "Abrir cofre offline" takes the same way when the device holds a saved access.
    phone->restart();
    runTask(phone->session->openOffline());
    EXPECT_TRUE(phone->state().offline);
    EXPECT_EQ(phone->state().items.size(), 1u);
    EXPECT_TRUE(nobody.requests().isEmpty());
}

TEST_F(DeviceUnlockTest, ConnectingFromTheOfflineCopyOfARememberedDeviceGoesBackOnline) {
    auto phone = rememberedDevice();
    runTask(phone->session->openOffline());
    ASSERT_TRUE(phone->state().offline && phone->state().syncedAt);
    // Copied by value, since reconnect writes a new time into the same state.
    const QDateTime copied = *phone->state().syncedAt;

    runTask(phone->session->reconnect());
    EXPECT_FALSE(phone->state().offline);
    EXPECT_TRUE(phone->state().hasVaultKey());
    EXPECT_EQ(phone->state().items.size(), 1u);
    EXPECT_GT(*phone->state().syncedAt, copied) << "back online, the sync writes the copy again";
}

TEST_F(DeviceUnlockTest, ConnectingWithTheServerStillGoneKeepsTheOfflineVaultOpen) {
    auto own = std::make_unique<TestServer>();
    auto phone = rememberedDevice(*own);
    own.reset();
    runTask(phone->session->openOffline());
    ASSERT_TRUE(phone->state().hasVaultKey());
    // Taken before the attempt: an unchanged epoch afterwards shows that the vault stayed open
    // throughout, and was not locked and opened again.
    const quint64 lockEpoch = phone->state().lockEpoch;

    // run gives false for the failed operation, and the reason is left in the message.
    EXPECT_FALSE(runTask(phone->session->run([&] { return phone->session->reconnect(); })));
    EXPECT_EQ(phone->state().message, "Sem conexão com o servidor. Seu cofre continua disponível offline.");
    EXPECT_TRUE(phone->state().offline);
    EXPECT_TRUE(phone->state().hasVaultKey()) << "not locked";
    EXPECT_EQ(phone->state().items.size(), 1u);
    EXPECT_EQ(phone->state().lockEpoch, lockEpoch);
}

TEST_F(DeviceUnlockTest, WithoutASavedAccessOrAnOfflineCopyNothingOpens) {
    Device fresh(crypto, server->baseUrl(), server->caFile());
    // Returns a copy of the message, so the second operation cannot change the text already
    // compared for the first.
    const auto messageOf = [&](std::function<QCoro::Task<void>()> operation) {
        runTask(fresh.session->run(std::move(operation)));
        return fresh.state().message;
    };
    // This device never signed in, so its keychain and support folder are empty. The two ways in
    // lack different things, a saved access and a synced copy, and each must name its own.
    EXPECT_EQ(messageOf([&] { return fresh.session->deviceUnlock(); }),
              "Entre uma vez para salvar o acesso neste dispositivo.");
    EXPECT_EQ(messageOf([&] { return fresh.session->openOffline(); }),
              "Entre na conta e sincronize seu cofre antes de usar o acesso offline.");
}

} // namespace
