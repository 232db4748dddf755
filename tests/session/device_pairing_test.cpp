// A new device getting the vault key from a trusted one, against the reference server over HTTPS:
// sign-in approval from the sign-in form, pairing once signed in, and the trusted device's dialog.

#include "crypto/vault_key_payload.h"
#include "fixtures/qt_printers.h"
#include "fixtures/test_server.h"
#include "session/device_fixture.h"

#include <QSysInfo>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The three Portuguese texts below are compared whole with the message line, so a change of
// wording in the app has to be made here too. kWaitingForApproval belongs to a sign-in request and
// kWaitingForPairing to a pairing.
const QString kPassword = QStringLiteral("senha de entrada");
const QString kWaitingForApproval = QStringLiteral("Aguardando autorização no outro aparelho.");
const QString kWaitingForPairing = QStringLiteral("Aguardando aprovação no outro aparelho.");
const QString kApproved = QStringLiteral("Aparelho autorizado. Conclua a entrada na outra tela.");

// Every test starts with phone as the trusted device of a fresh account, and most then add a
// second device that asks for the vault key. The second device acts through requestSignIn,
// requestPairing and checkPairing, while phone answers through openDevices. Each helper returns
// what the person would see, so a test can follow both screens in step.
class DevicePairingTest : public ::testing::Test {
protected:
    // Starting the server once for the suite means its accounts and its shifted clock carry over
    // from test to test. A test must therefore rely only on its own account and on time
    // differences.
    static void SetUpTestSuite() { server = new TestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The trusted device: signed in to a new account, its vault created and holding one entry.
    void SetUp() override {
        // The counter is static and goes up before use, so the first test gets aparelho-1, the
        // next aparelho-2, and no two tests meet in one account on the shared server.
        email = QStringLiteral("aparelho-%1@example.com").arg(++accounts);
        server->addAccount(email, kPassword, TestServer::kAuthenticatorSecret);
        phone = newDevice();
        phone->signIn(email, kPassword, otp());
        runTask(phone->session->unlock());
        runTask(phone->session->saveItem(Json{{"schema", 2}, {"kind", "login"}, {"title", "Correio"}}, std::nullopt,
                                         false));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // phone that could not approve anything.
        ASSERT_TRUE(phone->state().hasVaultKey());
    }

    std::unique_ptr<Device> newDevice() {
        return std::make_unique<Device>(crypto, server->baseUrl(), server->caFile());
    }

    // A new device signed in with the password, which leaves it without the vault key.
    std::unique_ptr<Device> signedInWithoutKey() {
        // The check inside is an EXPECT because GoogleTest's ASSERT macros return without a value
        // and cannot be used in a function that returns a device.
        auto device = newDevice();
        device->signIn(email, kPassword, otp());
        EXPECT_FALSE(device->state().hasVaultKey());
        return device;
    }

    // Moves the server's clock on by 30 seconds, the usual step of authenticator codes, so that a
    // second sign-in to the same account does not offer the code already used. The move also ages
    // pending requests: each signedInWithoutKey after a request takes 30 of its 300 seconds.
    static QString otp() {
        server->shiftClock(30);
        return server->authenticatorCode(TestServer::kAuthenticatorSecret);
    }

    // Runs an operation as a button does and gives the message line it left.
    static QString press(Device& device, VaultSession::Operation operation) {
        // Going through run matters: a failing operation ends as text in the message line, which
        // the tests compare, whereas awaiting the operation directly would throw out of the test.
        runTask(device.session->run(std::move(operation)));
        return device.state().message;
    }
    // One operation serves the whole sign-in: the first press creates the request, later presses
    // ask whether it was approved, and the press after the approval collects the key and signs in.
    static QString requestSignIn(Device& device) {
        return press(device, [&device] { return device.session->loginByDevice(); });
    }
    static QString requestPairing(Device& device) {
        return press(device, [&device] { return device.session->startPairing(); });
    }
    // Pairing splits into two operations what loginByDevice does in one, so asking again goes
    // through receivePairing and does not start another pairing.
    static QString checkPairing(Device& device) {
        return press(device, [&device] { return device.session->receivePairing(); });
    }
    // The trusted device opens "Dispositivos" and presses "Autorizar" on the given rows.
    Json openDevices(std::deque<std::size_t> approvals = {}) {
        // The prompts record across openings, so the old records are dropped first; value(0) then
        // means the list of this opening, and the outcomes hold only this opening's approvals. If
        // no list was recorded, value(0) gives a null Json instead of reading out of range.
        phone->prompts.deviceLists.clear();
        phone->prompts.trustedDeviceLists.clear();
        phone->prompts.deviceApprovalOutcomes.clear();
        // Holds row indexes in the list about to be shown: {0} approves the first row, and the
        // default empty queue only looks.
        phone->prompts.deviceApprovals = std::move(approvals);
        press(*phone, [this] { return phone->session->devices(); });
        return phone->prompts.deviceLists.value(0);
    }

    // Works out the code from the row the trusted device received, with the same function the
    // tests apply to the requesting device's own key and id. Equal codes therefore mean that the
    // public key and the id arrived unchanged.
    static QString codeOf(const Json& request) {
        return VaultCrypto::pairingCode(QString::fromStdString(request["public_key"].get<std::string>()),
                                        QString::fromStdString(request["id"].get<std::string>()));
    }

    static inline TestServer* server = nullptr;
    static inline int accounts = 0;
    VaultCrypto crypto;
    QString email;
    std::unique_ptr<Device> phone;
};

TEST_F(DevicePairingTest, ASignInApprovedByTheTrustedDeviceOpensTheVaultWithoutPasswordOrCode) {
    auto laptop = newDevice();
    // Without an e-mail the press stops at the message, and the next check shows that no request
    // was left behind that a later press would take for a pending one.
    EXPECT_EQ(requestSignIn(*laptop), "Informe o e-mail da conta para solicitar autorização.");
    EXPECT_FALSE(laptop->state().approvalRequest);

    laptop->session->setEmailField(email);
    const QString notice = requestSignIn(*laptop);
    ASSERT_TRUE(laptop->state().approvalRequest) << notice.toStdString();
    // Computed from the laptop's own state before the phone has seen anything, so the later
    // comparison with the phone's row is between two independent ends.
    const QString code = VaultCrypto::pairingCode(laptop->state().approvalKeyPair.publicKeyText(),
                                                  jsonText(*laptop->state().approvalRequest, "id"));
    EXPECT_EQ(notice, QStringLiteral("No aparelho conectado, abra Dispositivos e confira o código %1. A solicitação "
                                     "vale 5 minutos.")
                          .arg(code));

    // Checking before the approval only says so, as often as the person likes.
    const Json pending = *laptop->state().approvalRequest;
    // Two rounds show that a check does not use up the request. The key pair has to survive each
    // one, since the key will be sealed to its public half and only this pair can open it.
    for (int check = 0; check < 2; ++check) {
        EXPECT_EQ(requestSignIn(*laptop), kWaitingForApproval);
        EXPECT_EQ(laptop->state().approvalRequest, pending);
        EXPECT_FALSE(laptop->state().approvalKeyPair.isNull());
    }

    const Json shown = openDevices({0});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["login"], true);
    EXPECT_EQ(shown[0]["device_name"], "Ferrovane em " + QSysInfo::machineHostName().toStdString());
    EXPECT_EQ(codeOf(shown[0]), code) << "both devices show the same code";
    EXPECT_EQ(phone->prompts.deviceApprovalOutcomes, QList<bool>{true});
    EXPECT_EQ(phone->state().message, kApproved);

    // An empty message is the sign of success here: the same press that answered "waiting" before
    // now completes the sign-in, with no password or code ever set on the laptop.
    EXPECT_EQ(requestSignIn(*laptop), QString());
    EXPECT_TRUE(laptop->state().hasVaultKey());
    EXPECT_EQ(laptop->state().userId, phone->state().userId);
    // Seeing the phone's entry decrypted shows that the received key is the right one for this
    // vault, which hasVaultKey alone would not.
    ASSERT_EQ(laptop->state().items.size(), 1u);
    EXPECT_EQ(laptop->state().items[0]["data"]["title"], "Correio");
    EXPECT_FALSE(laptop->state().approvalRequest);
    EXPECT_TRUE(laptop->state().approvalKeyPair.isNull());
    // Asserted because the next line dereferences the optional.
    ASSERT_TRUE(laptop->savedRecord());
    EXPECT_FALSE((*laptop->savedRecord())["root"].is_null()) << "the next start opens with the device check";
    EXPECT_TRUE(openDevices().empty()) << "the request is gone once collected";
}

// Unlike the sign-in approval, this laptop already has a session and lacks only the key, so its
// row shows login as false and the key comes through receivePairing.
TEST_F(DevicePairingTest, PairingHandsTheKeyToADeviceSignedInWithoutIt) {
    auto laptop = signedInWithoutKey();
    const QString notice = requestPairing(*laptop);
    ASSERT_TRUE(laptop->state().pairingId) << notice.toStdString();
    const QString code =
        VaultCrypto::pairingCode(laptop->state().pairingKeyPair.publicKeyText(), *laptop->state().pairingId);
    EXPECT_EQ(notice,
              QStringLiteral("No aparelho já desbloqueado, toque em Dispositivos e confira o código %1.").arg(code));
    // A check before the approval must keep pairingId, because the next check needs it to ask
    // about the same pairing.
    EXPECT_EQ(checkPairing(*laptop), kWaitingForPairing);
    EXPECT_TRUE(laptop->state().pairingId);

    const Json shown = openDevices({0});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["login"], false);
    EXPECT_EQ(codeOf(shown[0]), code);

    EXPECT_EQ(checkPairing(*laptop), QString());
    EXPECT_TRUE(laptop->state().hasVaultKey());
    EXPECT_EQ(laptop->state().items.size(), 1u);
    EXPECT_FALSE(laptop->state().pairingId);
    // The pair goes together with the id once the key has arrived; neither is of use for another
    // pairing.
    EXPECT_TRUE(laptop->state().pairingKeyPair.isNull());
    EXPECT_FALSE((*laptop->savedRecord())["root"].is_null());
    EXPECT_TRUE(openDevices().empty()) << "the pairing was consumed";
}

TEST_F(DevicePairingTest, ADeviceSignedOutFromTheListFindsItselfSignedOutAtItsNextRequest) {
    auto laptop = signedInWithoutKey();
    // The laptop is given the vault key first, and the trusted device list read below then holds
    // two rows, phone and laptop.
    requestPairing(*laptop);
    openDevices({0});
    ASSERT_EQ(checkPairing(*laptop), QString());
    ASSERT_TRUE(laptop->state().hasVaultKey());

    openDevices();
    const Json listed = phone->prompts.trustedDeviceLists.value(0);
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    // The two flags differ only if exactly one of the rows is marked as current, so this holds in
    // whichever order the server lists them.
    EXPECT_NE(listed[0]["current"], listed[1]["current"]) << "only this device is marked as this one";
    // Both devices run on the same host and so carry the same name; the current flag is what tells
    // the rows apart.
    for (const Json& device : listed)
        EXPECT_EQ(device["device_name"], VaultSession::deviceName().toStdString());

    // This opening uses press and not openDevices, so the earlier list has to be cleared by hand.
    phone->prompts.trustedDeviceLists.clear();
    // Picks the row that is not the phone itself: if row 0 is current the index is 1, otherwise 0.
    // Signing out the current row would end the phone's own session instead.
    phone->prompts.deviceSignOuts = {listed[0]["current"] == true ? 1u : 0u};
    press(*phone, [this] { return phone->session->devices(); });
    EXPECT_EQ(phone->prompts.deviceSignOutOutcomes, QList<bool>{true});
    EXPECT_EQ(phone->state().message, "Aparelho desconectado. Para voltar a usar o cofre nele, será preciso entrar "
                                      "na conta de novo.");

    // The laptop is not told of the sign-out when it happens; it learns of it when the server
    // turns down its next request, here a sync.
    EXPECT_EQ(press(*laptop, [&laptop] { return laptop->session->sync(); }),
              "Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador para continuar.");
    openDevices();
    EXPECT_EQ(phone->prompts.trustedDeviceLists.value(0).size(), 1u);
}

TEST_F(DevicePairingTest, TheDialogListsPairingsBeforeSignInApprovals) {
    EXPECT_TRUE(openDevices().empty());
    EXPECT_TRUE(phone->state().deviceRequests.empty());

    // The sign-in request is made before the pairing, the reverse of the expected order, so the
    // list cannot pass by simply being sorted by age.
    auto signingIn = newDevice();
    signingIn->session->setEmailField(email);
    requestSignIn(*signingIn);
    auto pairing = signedInWithoutKey();
    requestPairing(*pairing);

    const Json shown = openDevices();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]["id"], pairing->state().pairingId->toStdString());
    EXPECT_EQ(shown[0]["login"], false);
    EXPECT_EQ(shown[1]["id"], (*signingIn->state().approvalRequest)["id"]);
    EXPECT_EQ(shown[1]["login"], true);
    // The state has to hold the rows in the order shown, since approvals are given by row index.
    EXPECT_EQ(phone->state().deviceRequests, shown);
}

TEST_F(DevicePairingTest, APartnerSignInIsApprovedWithAnEmptyBodyAndGetsNoKey) {
    // The partner panel asks as a device would, with its own audience.
    auto partner = newDevice();
    // Calls the endpoint directly, because loginByDevice is the app's own sign-in and this request
    // needs the partner audience. The key pair is a temporary of which only the public half is
    // sent, as no key is expected back.
    const Json started =
        runTask(partner->session->api(QStringLiteral("/auth/approvals/start"), QStringLiteral("POST"),
                                      Json{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                           {"email", email.toStdString()},
                                           {"public_key", BoxKeyPair::generate().publicKeyText().toStdString()},
                                           {"device_name", "Painel"},
                                           {"audience", "partner"}}));

    // The server refuses a partner approval that carries anything, so its acceptance shows the body was empty.
    const Json shown = openDevices({0});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["audience"], "partner");
    EXPECT_EQ(phone->prompts.deviceApprovalOutcomes, QList<bool>{true});
    EXPECT_EQ(phone->state().message, kApproved);

    // The reply to the start call is sent back unchanged as the body of the receive call, so the
    // test does not depend on which fields it holds.
    const Json received =
        runTask(partner->session->api(QStringLiteral("/auth/approvals/receive"), QStringLiteral("POST"), started));
    EXPECT_EQ(received["ready"], true);
    EXPECT_FALSE(received.contains("sealed_key"));
}

TEST_F(DevicePairingTest, AVaultLockedBehindTheOpenDialogApprovesNothing) {
    auto laptop = signedInWithoutKey();
    requestPairing(*laptop);
    // The hook locks the vault after the list was shown but before the row is approved, the moment
    // at which an approval could still act on a key that is no longer held.
    phone->prompts.whileDevicesShown = [this] { phone->session->lock(); };

    openDevices({0});
    EXPECT_EQ(phone->prompts.deviceApprovalOutcomes, QList<bool>{false});
    EXPECT_EQ(phone->state().message, "Desbloqueie seu cofre.");
    // The laptop still waiting shows that nothing reached the server, which the phone's message
    // alone would not prove.
    EXPECT_EQ(checkPairing(*laptop), kWaitingForPairing);
}

TEST_F(DevicePairingTest, AnApprovalAfterItsFiveMinutesFails) {
    auto laptop = newDevice();
    laptop->session->setEmailField(email);
    requestSignIn(*laptop);
    // Moves the clock by 301 seconds against a limit of 300, while the dialog is open, so the row
    // was still valid when it was listed and has expired when it is approved.
    phone->prompts.whileDevicesShown = [] { server->shiftClock(5 * 60 + 1); };
    // The dialog stays open after the failure, so an update must not relaunch the app under it.
    std::optional<bool> relaunchAllowed;
    phone->prompts.afterApproval = [&] { relaunchAllowed = runTask(phone->session->prepareForUpdate()); };

    openDevices({0});
    EXPECT_EQ(phone->prompts.deviceApprovalOutcomes, QList<bool>{false});
    // The optional starts empty, and an empty optional does not equal false, so this also fails if
    // the hook never ran.
    EXPECT_EQ(relaunchAllowed, false);
    EXPECT_TRUE(phone->state().hasVaultKey());
    // Only asks for some message other than the approval, leaving the exact wording of the failure
    // open.
    EXPECT_NE(phone->state().message, kApproved);
    EXPECT_FALSE(phone->state().message.isEmpty());
    // The laptop must notice the expiry as well: it no longer reports waiting, and it has gained
    // no session.
    EXPECT_NE(requestSignIn(*laptop), kWaitingForApproval);
    EXPECT_FALSE(laptop->state().token);
}

// A trusted device (or anyone posing as one) that seals something other than this vault's key for
// this request: the new device refuses it and never uses the key inside.
TEST_F(DevicePairingTest, AKeyForAnotherRequestKeyringOrVaultIsRefused) {
    const QString userId = *phone->state().userId;
    const QString keyId = jsonText(*phone->state().keyring, "key_id");
    // signIn chooses between the two ways of asking, payloadKeyId is the key id placed inside the
    // sealed payload, and otherKey replaces the vault key with a random one. Each case gets one of
    // the two wrong, so each refusal has a single cause.
    struct Case {
        const char* what;
        bool signIn;
        QString payloadKeyId;
        bool otherKey;
        QString message;
    };
    const QString otherKeyId = QStringLiteral("00000000-0000-4000-8000-000000000000");
    const Case cases[] = {
        {"pairing, another key id", false, otherKeyId, false, "Autorização de aparelho inválida."},
        {"sign-in, another key id", true, otherKeyId, false, "Autorização inválida."},
        {"pairing, another vault's key", false, keyId, true, "A chave recebida não corresponde ao cofre."},
        {"sign-in, another vault's key", true, keyId, true, "A chave recebida não corresponde ao cofre."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Device> laptop;
        QString requestId;
        QString publicKey;
        if (c.signIn) {
            laptop = newDevice();
            laptop->session->setEmailField(email);
            requestSignIn(*laptop);
            requestId = jsonText(*laptop->state().approvalRequest, "id");
            publicKey = laptop->state().approvalKeyPair.publicKeyText();
        } else {
            laptop = signedInWithoutKey();
            requestPairing(*laptop);
            requestId = *laptop->state().pairingId;
            publicKey = laptop->state().pairingKeyPair.publicKeyText();
        }
        const SecureKey otherKey = SecureKey::random();
        // Both candidate keys exist before keysBefore is read, so they do not disturb the count
        // compared further down.
        const SecureKey& sealedKey = c.otherKey ? otherKey : phone->state().vaultKey;
        // The outer key_id is correct in every case and the server accepts the approval; the
        // mismatch is inside the sealed payload, where only the receiving device can find it.
        Json body{
            {"key_id", keyId.toStdString()},
            {"sealed_key", sealVaultKeyPayload(publicKey, userId, requestId, c.payloadKeyId, sealedKey).toStdString()}};
        // Posts the approval through the phone's session but around its dialog, which would seal
        // the proper key. The path depends on the kind of request, for example
        // /pairings/<id>/approve.
        runTask(phone->session->api((c.signIn ? QStringLiteral("/auth/approvals/") : QStringLiteral("/pairings/")) +
                                        requestId + QStringLiteral("/approve"),
                                    QStringLiteral("POST"), body));

        const int keysBefore = SecureKey::liveCount();
        const QString message = c.signIn ? requestSignIn(*laptop) : checkPairing(*laptop);
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_FALSE(laptop->state().hasVaultKey()) << c.what;
        // A refused sign-in gives up its key pair, while a refused pairing keeps it for another
        // check. With 5 live keys before, 4 are expected after a sign-in and 5 after a pairing;
        // one more would mean that the refused key is still held.
        const int pairsReleased = c.signIn ? 1 : 0;
        EXPECT_EQ(SecureKey::liveCount(), keysBefore - pairsReleased) << c.what << ": the received key was released";
        // Refusing the key does not undo the session: the laptop ends signed in without the vault
        // key, much as after a password sign-in.
        if (c.signIn) {
            EXPECT_TRUE(laptop->state().token) << c.what << ": the sign-in itself went through";
            EXPECT_FALSE(laptop->state().approvalRequest) << c.what;
        } else {
            EXPECT_TRUE(laptop->state().pairingId) << c.what << ": the check can be repeated";
        }
        // A record may or may not have been saved by then; if there is one, its root must be null,
        // or the refused key would have reached the keychain.
        if (laptop->savedRecord()) {
            EXPECT_TRUE((*laptop->savedRecord())["root"].is_null()) << c.what;
        }
    }
}

TEST_F(DevicePairingTest, CancellingASignInRequestForgetsItAndItsKeyPair) {
    auto laptop = newDevice();
    laptop->session->setEmailField(email);
    requestSignIn(*laptop);
    // Counted after the request, so the pair made for it is included and cancelling must lower the
    // number by exactly one.
    const int keysBefore = SecureKey::liveCount();
    laptop->session->cancelApprovalRequest();
    EXPECT_FALSE(laptop->state().approvalRequest);
    EXPECT_TRUE(laptop->state().approvalKeyPair.isNull());
    EXPECT_EQ(laptop->state().message, QString());
    EXPECT_EQ(SecureKey::liveCount(), keysBefore - 1);
}

TEST_F(DevicePairingTest, SigningOutForgetsAPendingPairingAndItsKeyPair) {
    auto laptop = signedInWithoutKey();
    requestPairing(*laptop);
    // Without this the two checks after the sign-out would also pass for a pairing that never
    // started.
    ASSERT_TRUE(laptop->state().pairingId);
    runTask(laptop->session->logout());
    EXPECT_FALSE(laptop->state().pairingId);
    EXPECT_TRUE(laptop->state().pairingKeyPair.isNull());
}

} // namespace
