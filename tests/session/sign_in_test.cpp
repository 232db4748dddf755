// Sign-in, vault opening and logout through the vault session, against the reference server over
// HTTPS, with each device's keychain and application-support folder of its own.

#include "core/failures.h"
#include "fixtures/test_server.h"
#include "session/device_fixture.h"
#include "session/saved_access.h"
#include "storage/vault_cache.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("senha de entrada");

// Runs the task to its end and returns the text of a failure of type Kind, or "none" when it
// finishes without one. A failure of any other type is not caught here and ends the calling test,
// so an unexpected kind cannot pass as a text mismatch.
template <typename Kind> QString failureOf(QCoro::Task<void> task) {
    try {
        runTask(std::move(task));
    } catch (const Kind& failure) {
        return failure.text();
    }
    return QStringLiteral("none");
}

// A marker that cannot be opened gives a null Json, so a comparison with an expected object simply
// fails.
Json markerOf(const Device& device) {
    QFile file(device.session->deviceMarker());
    return file.open(QIODevice::ReadOnly) ? parseJsonObject(file.readAll().toStdString()) : Json();
}

// One server lives for the whole suite, while each test has its own crypto object, accounts and
// devices. Tests stay apart because they make new accounts, not because the server is reset, so a
// test that has to stop a server must bring its own.
class SignInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // A new account that signs in with an authenticator; its e-mail in email.
    QString newAccount(QString& email, const QList<TestServer::Destination>& destinations = {},
                       bool authenticator = true, TestServer& on = *server) {
        // The counter goes up before use and is not reset between tests, so addresses run conta-1,
        // conta-2 and so on, without a repeat even when a test uses a second server.
        email = QStringLiteral("conta-%1@example.com").arg(++accounts);
        return on.addAccount(email, kPassword, authenticator ? TestServer::kAuthenticatorSecret : QString(),
                                  destinations);
    }
    // The code of a step no sign-in has used yet: the server takes each authenticator code once.
    static QString otp(TestServer& on = *server) {
        // The clock moves first, so the code read next belongs to the new step. In the other order
        // the code could be one that an earlier sign-in has already spent.
        on.shiftClock(30);
        return on.authenticatorCode(TestServer::kAuthenticatorSecret);
    }

    // The device starts signed out. The default argument is evaluated at each call, so it reads
    // the server pointer after SetUpTestSuite has set it.
    std::unique_ptr<Device> device(TestServer& on = *server) {
        return std::make_unique<Device>(crypto, on.baseUrl(), on.caFile());
    }

    // A device that signs in to a new account and creates its vault, as its first device does.
    std::unique_ptr<Device> firstDevice(QString& email, TestServer& on = *server) {
        newAccount(email, {}, true, on);
        auto first = device(on);
        first->signIn(email, kPassword, otp(on));
        // The account has no keyring yet, so this unlock creates the vault. It needs the session
        // that the sign-in has just opened.
        runTask(first->session->unlock());
        return first;
    }

    static inline TestServer* server = nullptr;
    static inline int accounts = 0;
    VaultCrypto crypto;
};

// Whether the server takes the session for a trusted device's: only that one reaches approvals, so
// approving an unknown request is "not found" for it and "forbidden" for any other.
bool trustedOnTheServer(Device& device) {
    // The request fails for either kind of device, and the refusal text tells them apart: the one
    // message below means not trusted, and any other server refusal counts as trusted. The literal
    // must therefore match the server's wording exactly, or an untrusted device would be reported
    // as trusted.
    try {
        runTask(device.session->api(QStringLiteral("/auth/approvals/3c2b1a09-8f7e-4d6c-9b5a-4f3e2d1c0b0a/approve"),
                                    QStringLiteral("POST"), Json::object()));
    } catch (const ServerFailure& refusal) {
        return refusal.text() != QStringLiteral("Esta ação só pode ser feita em um aparelho autorizado desta conta.");
    }
    // ADD_FAILURE records the failure and carries on, which a function returning a value needs;
    // FAIL would return without one.
    ADD_FAILURE() << "an unknown request was approved";
    return false;
}

TEST_F(SignInTest, TheFirstSignInRemembersTheDeviceAndCreatingTheVaultTrustsItWhichThenReopensIt) {
    QString email;
    const QString userId = newAccount(email);
    auto phone = device();
    phone->signIn(email, kPassword, otp());

    // A reference to the session's state, so the checks after unlock() see the new values through
    // it. After the restart the test asks the phone for its state again.
    const VaultSessionState& state = phone->state();
    EXPECT_EQ(state.userId, userId);
    EXPECT_TRUE(state.loginPasswordField.isEmpty());
    EXPECT_TRUE(state.codeField.isEmpty());
    EXPECT_FALSE(state.keyring) << "the account has no vault yet";
    EXPECT_FALSE(state.hasVaultKey());
    EXPECT_TRUE(state.rememberedDevice);
    EXPECT_EQ(markerOf(*phone), Json({{"email", email.toStdString()}}));
    auto saved = phone->savedRecord();
    ASSERT_TRUE(saved);
    // The whole record is compared, so an added or missing field fails too. The last three are
    // null because no vault exists yet; the creation below fills them.
    EXPECT_EQ(*saved, Json({{"version", 1},
                            {"uid", userId.toStdString()},
                            {"email", email.toStdString()},
                            {"token", state.token->toStdString()},
                            {"ring", nullptr},
                            {"root", nullptr},
                            {"recovery", nullptr}}))
        << "the sign-in token is kept as it is";
    EXPECT_FALSE(trustedOnTheServer(*phone)) << "a password and a code alone never make a device trusted";

    // The vault password field is not used to create a vault.
    phone->session->setVaultSecretField(QStringLiteral("ignorado"));
    // With no keyring in the state, unlock() takes the creating path. The text typed above plays
    // no part, yet the field must still end up empty.
    runTask(phone->session->unlock());
    ASSERT_TRUE(state.hasVaultKey());
    // Asserted rather than expected, because the lines below dereference both.
    ASSERT_TRUE(state.keyring && state.recoveryBackup);
    EXPECT_TRUE(state.vaultSecretField.isEmpty());
    const Json serverKeyring = runTask(phone->session->api(QStringLiteral("/vault/keys")))["keyring"];
    EXPECT_EQ(serverKeyring["key_id"], (*state.keyring)["key_id"]);
    // Read again after the creation and kept across the restart, where its token and recovery key
    // are compared with those the reopened session holds.
    saved = phone->savedRecord();
    EXPECT_EQ((*saved)["ring"]["key_id"], (*state.keyring)["key_id"]);
    EXPECT_TRUE((*saved)["root"].is_string());
    EXPECT_EQ((*saved)["recovery"], state.recoveryBackup->toStdString());
    EXPECT_EQ((*saved)["token"], state.token->toStdString());
    EXPECT_TRUE(trustedOnTheServer(*phone)) << "the new vault's trust key proved the device";
    EXPECT_TRUE(QFileInfo::exists(VaultCache(phone->support.path()).filePath())) << "the first sync writes the copy";

    // Started again, the app remembers the device and the saved access opens the vault.
    phone->restart();
    EXPECT_TRUE(phone->state().rememberedDevice);
    EXPECT_EQ(phone->state().emailField, email);
    runTask(phone->session->deviceUnlock());
    EXPECT_TRUE(phone->state().hasVaultKey());
    EXPECT_FALSE(phone->state().offline);
    EXPECT_EQ(phone->state().token->toStdString(), (*saved)["token"]);
    EXPECT_EQ(phone->state().recoveryBackup->toStdString(), (*saved)["recovery"]);
}

TEST_F(SignInTest, WithOneEmailDestinationTheCodeIsSentThereWithoutAChoice) {
    QString email;
    const QString userId = newAccount(email, {}, false);
    auto phone = device();
    phone->session->setUseEmailCode(true);
    // With both fields still empty, login() stops at this message before any code is asked for.
    EXPECT_EQ(failureOf<MessageFailure>(phone->session->login()), "Informe o e-mail e a senha da conta.");
    phone->session->setEmailField(email);
    phone->session->setLoginPasswordField(kPassword);

    // In e-mail mode with no code pending, the primary action asks for the code.
    runTask(phone->session->login());
    EXPECT_TRUE(phone->prompts.destinationQuestions.isEmpty());
    EXPECT_TRUE(phone->state().emailChallenge);
    EXPECT_EQ(phone->state().message, "Enviando para c***@example.com. Confira também o spam.");
    EXPECT_FALSE(phone->state().token);

    phone->session->setCodeField(server->latestCode(email));
    // The same call as before now signs in, because a challenge is pending and a code is filled
    // in.
    runTask(phone->session->login());
    EXPECT_EQ(phone->state().userId, userId);
    EXPECT_FALSE(phone->state().emailChallenge);
}

TEST_F(SignInTest, WithTwoEmailDestinationsThePersonChoosesAndADismissalSendsNothing) {
    QString email;
    const QString userId =
        newAccount(email, {{"Pessoal", "pessoal@example.com"}, {"Trabalho", "trabalho@example.com"}}, false);
    auto phone = device();
    phone->session->setUseEmailCode(true);
    phone->session->setEmailField(email);
    phone->session->setLoginPasswordField(kPassword);

    // An empty choice stands for the person closing the question.
    phone->prompts.destinationChoices = {std::nullopt};
    runTask(phone->session->run([&] { return phone->session->login(); }));
    // Must hold before front() is called, and the size check below likewise guards the two
    // indexes.
    ASSERT_EQ(phone->prompts.destinationQuestions.size(), 1);
    const QList<EmailDestination> offered = phone->prompts.destinationQuestions.front();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].label, "Pessoal");
    EXPECT_EQ(offered[1].label, "Trabalho");
    EXPECT_FALSE(phone->state().emailChallenge);
    EXPECT_EQ(phone->state().message, "") << "a dismissal shows no message";
    EXPECT_EQ(server->latestCode("pessoal@example.com"), "");
    EXPECT_EQ(server->latestCode("trabalho@example.com"), "");

    // The id comes from the list offered in the first round. With no challenge pending, login()
    // asks again, and the second entry leads to t***@example.com.
    phone->prompts.destinationChoices = {offered[1].id};
    runTask(phone->session->login());
    EXPECT_EQ(phone->state().message, "Enviando para t***@example.com. Confira também o spam.");
    EXPECT_EQ(server->latestCode("pessoal@example.com"), "");
    phone->session->setCodeField(server->latestCode("trabalho@example.com"));
    runTask(phone->session->login());
    EXPECT_EQ(phone->state().userId, userId);
}

TEST_F(SignInTest, ASavedAccessOfAnotherAccountIsIgnoredAndThenReplaced) {
    QString firstEmail, secondEmail;
    auto phone = firstDevice(firstEmail);
    const QString secondId = newAccount(secondEmail);

    // The first account's saved record is still on the device when the second account signs in,
    // which is the case under test.
    phone->restart();
    phone->signIn(secondEmail, kPassword, otp());
    EXPECT_EQ(phone->state().userId, secondId);
    EXPECT_FALSE(phone->state().hasVaultKey()) << "the other account's key was restored";
    EXPECT_FALSE(phone->state().recoveryBackup);
    const auto saved = phone->savedRecord();
    EXPECT_EQ((*saved)["uid"], secondId.toStdString());
    EXPECT_EQ((*saved)["email"], secondEmail.toStdString());
    EXPECT_TRUE((*saved)["root"].is_null());
    EXPECT_EQ(markerOf(*phone)["email"], secondEmail.toStdString());
}

TEST_F(SignInTest, ASavedKeyOfAnotherKeyringRestoresNothing) {
    QString email;
    auto phone = firstDevice(email);
    // Only the keyring's id is changed. The account and e-mail still match, so the refusal to
    // restore can come only from the keyring.
    Json saved = *phone->savedRecord();
    saved["ring"]["key_id"] = "00000000-0000-4000-8000-000000000001"; // the vault was re-keyed since
    phone->setSavedRecord(saved);

    phone->restart();
    phone->signIn(email, kPassword, otp());
    EXPECT_TRUE(phone->state().keyring);
    EXPECT_FALSE(phone->state().hasVaultKey());
    EXPECT_TRUE(phone->state().items.empty());
}

TEST_F(SignInTest, AServerWithoutTheKeyringGetsItBackFromTheDeviceThatSavedIt) {
    QString email;
    const QString userId = newAccount(email);
    auto phone = device();
    // This vault is made locally and not sent, so the server has no keyring for the account until
    // the sign-in below.
    VaultCrypto::NewVault vault = crypto.createDevice(userId);
    const Json record =
        SavedAccess{userId, email, QStringLiteral("token-antigo"), vault.keyring, &vault.vaultKey, vault.recoveryKeyText}
            .record();
    phone->setSavedRecord(record);
    QFile marker(phone->session->deviceMarker());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // The marker names another e-mail and the key is still restored, so the match does not depend
    // on the marker.
    marker.write(R"({"email": "outra@example.com"})");
    marker.close();

    phone->signIn(email, kPassword, otp());
    EXPECT_TRUE(phone->state().hasVaultKey());
    const Json serverKeyring = runTask(phone->session->api(QStringLiteral("/vault/keys")))["keyring"];
    // Equality of the whole keyring shows that the saved one was sent back, not that a new vault
    // was created.
    EXPECT_EQ(serverKeyring, vault.keyring);
    EXPECT_EQ((*phone->savedRecord())["root"], record["root"]);
    EXPECT_EQ(phone->state().recoveryBackup, vault.recoveryKeyText);
}

TEST_F(SignInTest, ASecondDeviceOpensTheVaultWithTheRecoveryKey) {
    QString email;
    auto first = firstDevice(email);
    runTask(first->session->saveItem(Json{{"schema", 2}, {"kind", "login"}, {"title", "Banco"}}, std::nullopt, false));
    const QString recoveryKey = *first->state().recoveryBackup;

    auto second = device();
    second->signIn(email, kPassword, otp());
    ASSERT_TRUE(second->state().keyring);
    ASSERT_FALSE(second->state().hasVaultKey());
    second->session->setRecoveryMode(true);
    // A real recovery key made for the same user but for another vault, so the key itself is the
    // only thing wrong with it.
    second->session->setVaultSecretField(crypto.createDevice(*second->state().userId).recoveryKeyText);
    EXPECT_THROW(runTask(second->session->unlock()), CryptoFailure);
    EXPECT_FALSE(second->state().hasVaultKey());

    second->session->setVaultSecretField(recoveryKey);
    runTask(second->session->unlock());
    ASSERT_TRUE(second->state().hasVaultKey());
    // The item saved on the first device arrives here, which shows that both opened the same
    // vault.
    EXPECT_EQ(second->state().items.size(), 1u);
    EXPECT_TRUE((*second->savedRecord())["root"].is_string()) << "the second device keeps the key it opened";
}

TEST_F(SignInTest, ALockWhileTheKeyIsDerivedLeavesNoKey) {
    QString email;
    auto first = firstDevice(email);
    auto second = device();
    second->signIn(email, kPassword, otp());
    // Counted after both devices are ready, so the first device's key is included and the same
    // number at the end means the interrupted unlock left none behind.
    const int liveKeys = SecureKey::liveCount();

    second->session->setRecoveryMode(true);
    second->session->setVaultSecretField(*first->state().recoveryBackup);
    // A QCoro task starts running when it is called and stops at its first wait. The lock must
    // fall between this line and runTask, which then lets the unlock finish; running the task
    // first would leave nothing to interrupt.
    auto unlocking = second->session->unlock();
    second->session->lock();
    runTask(std::move(unlocking));
    EXPECT_FALSE(second->state().hasVaultKey());
    EXPECT_EQ(SecureKey::liveCount(), liveKeys);
    EXPECT_TRUE((*second->savedRecord())["root"].is_null()) << "a key obtained after the lock was saved";
}

TEST_F(SignInTest, LogoutForgetsTheDeviceButKeepsTheEmailAndTheOfflineCopy) {
    QString email;
    auto phone = firstDevice(email);
    // Copied before the logout clears it, so it can be put back below to ask the server about it.
    const QString token = *phone->state().token;

    runTask(phone->session->logout());
    const VaultSessionState& state = phone->state();
    EXPECT_FALSE(state.token || state.userId || state.keyring || state.hasVaultKey());
    EXPECT_FALSE(state.rememberedDevice);
    EXPECT_EQ(state.emailField, email);
    EXPECT_FALSE(phone->savedRecord());
    EXPECT_FALSE(QFileInfo::exists(phone->session->deviceMarker()));
    EXPECT_TRUE(QFileInfo::exists(VaultCache(phone->support.path()).filePath()));
    // The server ended the session: the old token is refused.
    phone->session->acceptSession(token, QStringLiteral("x"));
    EXPECT_THROW(runTask(phone->session->api(QStringLiteral("/vault/keys"))), SessionExpired);
}

TEST_F(SignInTest, LogoutWithTheServerUnreachableFailsAndLeavesEverythingInPlace) {
    // A server of its own, because stopping the shared one would break the other tests.
    auto own = std::make_unique<TestServer>();
    QString email;
    auto phone = firstDevice(email, *own);
    const auto saved = phone->savedRecord();
    // Stopped only after the vault is open and the record has been read, so the logout is the
    // first call to find it gone.
    own.reset();

    // The failure comes before anything local is cleared, so the token is still there for another
    // attempt at logging out.
    EXPECT_THROW(runTask(phone->session->logout()), NetworkFailure);
    EXPECT_TRUE(phone->state().token);
    EXPECT_TRUE(phone->state().hasVaultKey());
    EXPECT_TRUE(phone->state().rememberedDevice);
    EXPECT_EQ(phone->savedRecord(), saved);
    EXPECT_TRUE(QFileInfo::exists(phone->session->deviceMarker()));
}

} // namespace
