// Changing the vault password from a device that saved its access, against the reference server
// over HTTPS, and against a scripted server for the answers it never gives (a lost answer after the
// change was applied, another device's change in between).

#include "fixtures/scripted_server.h"
#include "fixtures/test_server.h"
#include "session/device_fixture.h"
#include "storage/vault_cache.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("senha de entrada");
const QString kNewVaultPassword = QStringLiteral("uma senha do cofre bem longa");
const QString kDone = QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas.");

// The server lives for the whole suite, so accounts made by one test are still there in the next,
// and each test signs up its own through firstDevice. A test prepares the phone, calls change to
// run the dialog once, then compares what the dialog showed with the server's keys, the session's
// keyring and the record saved on the device.
class VaultPasswordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // A device that signed in to a new account, created its vault and saved one entry.
    std::unique_ptr<Device> firstDevice(bool ownerCheck = true) {
        email = QStringLiteral("senha-%1@example.com").arg(++accounts);
        server->addAccount(email, kPassword, TestServer::kAuthenticatorSecret);
        auto device = std::make_unique<Device>(crypto, server->baseUrl(), server->caFile());
        device->owner.canAuthenticate = ownerCheck;
        // Without an owner check the saved access is sealed under a PIN, so one answer has to be
        // queued before the calls below ask for it. A test that needs the PIN again must queue
        // another.
        if (!ownerCheck) device->prompts.pins = {kPin};
        device->signIn(email, kPassword, otp());
        runTask(device->session->unlock());
        runTask(device->session->saveItem(Json{{"schema", 2}, {"kind", "login"}, {"title", "Correio"}}, std::nullopt,
                                          false));
        return device;
    }

    static QString otp() {
        // TOTP codes usually change every 30 seconds. Moving the server's clock forward by that
        // much before reading the code makes consecutive sign-ins, such as phone and then laptop,
        // use codes from different time steps.
        server->shiftClock(30);
        return server->authenticatorCode(TestServer::kAuthenticatorSecret);
    }

    // Asks the server through the device's own session, so the result is what the server holds and
    // not the keyring the session keeps in memory. The session must still be able to reach the
    // server.
    static Json serverKeys(Device& device) { return runTask(device.session->api(QStringLiteral("/vault/keys"))); }

    // Types the new password into the dialog once and gives what it showed.
    static QString change(Device& device, const QString& newPassword = kNewVaultPassword) {
        device.prompts.vaultPasswords = {newPassword};
        // Cleared first so that the value read at the end belongs to this call. If the dialog
        // showed nothing, value(0) gives an empty string, and the caller's comparison fails
        // without an index out of range.
        device.prompts.vaultPasswordOutcomes.clear();
        runTask(device.session->changeVaultPassword());
        return device.prompts.vaultPasswordOutcomes.value(0);
    }

    static inline TestServer* server = nullptr;
    static inline int accounts = 0;
    static inline const QString kPin = QStringLiteral("135790");
    QString email;
    VaultCrypto crypto;
};

TEST_F(VaultPasswordTest, AVaultWithoutAPasswordGetsOneThatOpensItOnAnotherDevice) {
    auto phone = firstDevice();
    const Json before = serverKeys(*phone);
    ASSERT_EQ(before["keyring"]["version"], 2) << "a new vault opens with the recovery key only";

    EXPECT_EQ(change(*phone), kDone);
    EXPECT_FALSE(phone->state().dialogOpen);
    const Json after = serverKeys(*phone);
    EXPECT_EQ(after["keyring"]["version"], 1);
    // The revision goes up by exactly one, so a single change reached the server. The unchanged
    // key_id and recovery part below show that the password is added as another way to the same
    // vault key, and the vault is not given a new one.
    EXPECT_EQ(after["credential_revision"], before["credential_revision"].get<int>() + 1);
    EXPECT_EQ(after["keyring"]["key_id"], before["keyring"]["key_id"]);
    EXPECT_EQ(after["keyring"]["recovery"], before["keyring"]["recovery"]) << "the recovery backup still opens it";
    // The new keyring has to land in three local places: the open session, the saved access and
    // the offline cache. One left behind would still carry the keyring from before the password.
    EXPECT_EQ(*phone->state().keyring, after["keyring"]);
    EXPECT_EQ((*phone->savedRecord())["ring"], after["keyring"]);
    EXPECT_EQ((*VaultCache(phone->support.path()).read())["keyring"], after["keyring"]);
    EXPECT_TRUE(phone->state().hasVaultKey()) << "the vault stays open";

    // Another device opens the vault with the new password.
    Device laptop(crypto, server->baseUrl(), server->caFile());
    laptop.signIn(email, kPassword, otp());
    // The secret has to be in the field before unlock runs. This device has no saved access to the
    // vault, so opening it and finding the one entry proves that the new password unwraps the key.
    laptop.session->setVaultSecretField(kNewVaultPassword);
    runTask(laptop.session->unlock());
    ASSERT_TRUE(laptop.state().hasVaultKey());
    EXPECT_EQ(laptop.state().items.size(), 1u);
}

TEST_F(VaultPasswordTest, WhatTheChangeNeedsIsCheckedBeforeAnyDialog) {
    auto phone = firstDevice();
    struct Case {
        const char* what;
        std::function<void(Device&)> arrange;
        QString message;
    };
    const Case cases[] = {
        {"not remembered", [](Device& d) { d.session->setRememberedDevice(false); },
         "Autorize este dispositivo e salve o acesso primeiro."},
        {"locked", [](Device& d) { d.session->lock(); }, "Conecte-se e abra seu cofre para alterar a senha."},
        {"offline", [](Device& d) { runTask(d.session->openOffline()); },
         "Conecte-se e abra seu cofre para alterar a senha."},
    };
    for (const Case& c : cases) {
        // Each case leaves the session changed, for example locked or offline, so the phone is
        // restarted and opened from its saved access before the next one is arranged.
        phone->restart();
        runTask(phone->session->deviceUnlock());
        c.arrange(*phone);
        try {
            // These refusals are thrown to the caller, unlike those in the next test, which the
            // dialog shows as an outcome. Another type of exception is not caught here and fails
            // the test.
            runTask(phone->session->changeVaultPassword());
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const MessageFailure& failure) {
            EXPECT_EQ(failure.text(), c.message) << c.what;
        }
        EXPECT_FALSE(phone->state().dialogOpen) << c.what;
    }
    EXPECT_EQ(serverKeys(*phone)["keyring"]["version"], 2) << "nothing reached the server";
}

TEST_F(VaultPasswordTest, ASavedAccessOfAnotherVaultOrWithoutItsKeyChangesNothing) {
    auto phone = firstDevice();
    const Json saved = *phone->savedRecord();
    const Json keysBefore = serverKeys(*phone);
    struct Case {
        const char* what;
        Json record;
        QString outcome;
    };
    // Each record is a full copy of the good one with a single member altered, so a refusal can
    // come from that member alone. The first names another keyring, the second has no key, and the
    // third has a key that is present but too short, which gets a message of its own.
    Json otherKeyring = saved;
    otherKeyring["ring"]["key_id"] = "00000000-0000-4000-8000-000000000000";
    Json withoutKey = saved;
    withoutKey["root"] = nullptr;
    Json shortKey = saved;
    shortKey["root"] = "AAAA";
    const Case cases[] = {
        {"another keyring", otherKeyring,
         "Este dispositivo não possui a chave deste cofre. Autorize-o por outro aparelho."},
        {"no vault key", withoutKey, "Este dispositivo não possui a chave deste cofre. Autorize-o por outro aparelho."},
        {"a key of the wrong size", shortKey, "Chave local inválida."},
    };
    for (const Case& c : cases) {
        phone->setSavedRecord(c.record);
        EXPECT_EQ(change(*phone), c.outcome) << c.what;
        // The bad record must stay exactly as it was, neither repaired nor removed. The two checks
        // after it make sure that a refused change leaves no save pending and no device operation
        // marked as running, which would otherwise carry over into the next case.
        EXPECT_EQ(*phone->savedRecord(), c.record) << c.what;
        EXPECT_EQ(phone->state().pendingSaves, 0) << c.what;
        EXPECT_FALSE(phone->state().deviceOperation) << c.what;
    }
    EXPECT_EQ(serverKeys(*phone), keysBefore);
}

TEST_F(VaultPasswordTest, ALockWhileThePinIsAskedLeavesTheServerUntouched) {
    auto phone = firstDevice(false);
    ASSERT_FALSE(phone->savedRecord()) << "the saved access is sealed under the PIN";
    const Json keysBefore = serverKeys(*phone);
    // firstDevice queued a PIN for its own use, so the change needs a fresh one. The hook locks
    // the session while that PIN is being asked, which is after the change has begun and before
    // anything is sent.
    phone->prompts.pins = {kPin};
    phone->prompts.whilePinAsked = [&phone] { phone->session->lock(); };

    EXPECT_EQ(change(*phone), "A sessão foi bloqueada. Abra o cofre novamente.");
    EXPECT_EQ(serverKeys(*phone), keysBefore);
    EXPECT_FALSE(phone->state().hasVaultKey());
    // Locking drops the vault key but keeps the keyring in the session, and that keyring must
    // still be the one on the server.
    EXPECT_EQ(*phone->state().keyring, keysBefore["keyring"]);
}

// A server that answers as the reference one would for a vault with one keyring, except where a
// test makes it lose the answer to the change or lets another device change it first.
class ScriptedVault {
public:
    enum class OnChange { ApplyAndLoseTheAnswer, AnotherDeviceChangedFirst };

    ScriptedVault(const TestServer& tlsOf, Json keyring, OnChange onChange)
        : m_keyring(std::move(keyring))
        , m_onChange(onChange)
        , m_server(tlsOf, [this](const ScriptedServer::Request& request) { return answer(request); }) {}

    QString baseUrl() const { return m_server.baseUrl(); }
    const Json& keyring() const { return m_keyring; }
    qint64 revision() const { return m_revision; }

private:
    ScriptedServer::Answer answer(const ScriptedServer::Request& request) {
        const auto json = [](const Json& body) {
            return ScriptedServer::reply(200, QByteArray::fromStdString(body.dump()));
        };
        // The password route stores state and this route reads it back, so a client that lost the
        // answer can learn here what became of its change. The sync route reports no changes and
        // no further pages, and other requests get an empty object.
        if (request.target.endsWith("/vault/keys"))
            return json({{"keyring", m_keyring}, {"credential_revision", m_revision}});
        if (request.target.contains("/sync/changes"))
            return json({{"changes", Json::array()}, {"cursor", 0}, {"more", false}});
        if (request.target.endsWith("/vault/password")) {
            // The revision moves in both scenarios, since the credentials did change on the server
            // whichever device did it. Starting from 3, one request makes it 4.
            ++m_revision;
            if (m_onChange == OnChange::ApplyAndLoseTheAnswer) {
                // The keyring sent is stored before the 502 goes out, so the change is real
                // although the client sees a failure.
                m_keyring = Json::parse(request.body.toStdString())["keyring"];
                return ScriptedServer::reply(502, QByteArray());
            }
            // Altering the wrapped key makes the server's keyring differ from the phone's, as
            // another device's password would. The keyring must already have a wrapped part, so
            // the test sets a password beforehand.
            m_keyring["wrapped"]["ciphertext"] = "b3V0cmEgc2VuaGE=";
            return ScriptedServer::reply(
                409,
                R"({"error":{"message":"A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente."}})");
        }
        return json(Json::object());
    }

    Json m_keyring;
    qint64 m_revision = 3;
    OnChange m_onChange;
    // Declared last because members are built in declaration order and destroyed in reverse: the
    // keyring, revision and scenario that the handler uses exist before the server starts and
    // outlive it.
    ScriptedServer m_server;
};

TEST_F(VaultPasswordTest, ALostAnswerIsReadBackFromTheServerAndAnotherDevicesChangeIsShown) {
    auto phone = firstDevice();
    // A vault password set once, so the keyring carries a wrapping another device could replace.
    ASSERT_EQ(change(*phone), kDone);
    const Json keyring = *phone->state().keyring;
    const Json savedBefore = *phone->savedRecord();

    {
        ScriptedVault vault(*server, keyring, ScriptedVault::OnChange::ApplyAndLoseTheAnswer);
        // The restart points the phone at the scripted server, and deviceUnlock opens the vault
        // from the saved access, so the script needs no sign-in of its own.
        phone->restart(vault.baseUrl());
        runTask(phone->session->deviceUnlock());
        ASSERT_TRUE(phone->state().hasVaultKey());
        EXPECT_EQ(change(*phone, QStringLiteral("outra senha do cofre, longa")), kDone);
        // The count went from 3 to 4, so the change was sent once. The phone found out that it had
        // been applied by reading the keys, not by sending the change again.
        EXPECT_EQ(vault.revision(), 4);
        EXPECT_EQ(*phone->state().keyring, vault.keyring());
        EXPECT_EQ((*phone->savedRecord())["ring"], vault.keyring());
    }

    // The first half rewrote the saved access with its own keyring. The earlier record is put back
    // so that it matches the keyring the second scripted vault starts with.
    phone->setSavedRecord(savedBefore);
    ScriptedVault vault(*server, keyring, ScriptedVault::OnChange::AnotherDeviceChangedFirst);
    phone->restart(vault.baseUrl());
    runTask(phone->session->deviceUnlock());
    ASSERT_TRUE(phone->state().hasVaultKey());
    EXPECT_EQ(change(*phone, QStringLiteral("mais uma senha do cofre")),
              "A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente.");
    EXPECT_EQ(*phone->state().keyring, keyring) << "nothing local changes";
    EXPECT_EQ(*phone->savedRecord(), savedBefore);
    EXPECT_EQ(phone->state().pendingSaves, 0);
}

} // namespace
