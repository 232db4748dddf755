// Account recovery by e-mail: a link to every authorised address that sets a new sign-in password.

#include "server_fixture.h"

namespace {

// Asks for recovery links and uses them to set a new sign-in password. SetUp adds an account with
// two authorised addresses, and requestLink triggers the mail and cuts the token out of the link.
// The tests post that token with a new password and then check through loginStatus which password
// works. They also cover what ends a token: its use, the use of another link, or the passing of
// time. The clock is shifted on the server, so no test waits.
class RecoveryTest : public ServerTest {
protected:
    void SetUp() override {
        server.addAccount("ana@example.com", kPassword, TestServer::kAuthenticatorSecret,
                          {{"Pessoal", "ana@pessoal.example"}, {"Trabalho", "ana@trabalho.example"}});
    }

    // Recovery is asked for by the sign-in address, but the link is read from the two authorised
    // ones, which must have received the same link. The token is what follows '#', so a link
    // ending in "#abc" gives "abc"; without a '#' the result is empty.
    std::string requestLink() {
        const auto reply = api.post("/auth/recovery/start", {{"email", "ana@example.com"}});
        EXPECT_EQ(reply.status, 200) << reply.text;
        const auto link = server.latestRecoveryLink("ana@trabalho.example").toStdString();
        EXPECT_EQ(server.latestRecoveryLink("ana@pessoal.example").toStdString(), link);
        const auto hash = link.find('#');
        return hash == std::string::npos ? std::string() : link.substr(hash + 1);
    }

    // Each attempt takes a fresh authenticator code, so that a 401 speaks about the password and
    // not about a code already used.
    int loginStatus(const std::string& password) {
        return api.post("/auth/login", loginBody("ana@example.com", password, freshAuthenticatorCode())).status;
    }
};

TEST_F(RecoveryTest, LinkSetsANewPasswordOnce) {
    const auto token = requestLink();
    ASSERT_FALSE(token.empty());
    // A password that is too short must not use up the token: the next request completes with the
    // same one.
    const auto shortPassword = api.post("/auth/recovery/complete", {{"token", token}, {"password", "curta"}});
    EXPECT_EQ(shortPassword.status, 400);
    EXPECT_EQ(shortPassword.message(), "A senha de entrada precisa ter pelo menos 8 caracteres.");

    EXPECT_EQ(api.post("/auth/recovery/complete", {{"token", token}, {"password", "nova senha longa"}}).status, 200);
    EXPECT_EQ(loginStatus(kPassword), 401);
    EXPECT_EQ(loginStatus("nova senha longa"), 200);
    // The password is long enough this time, which leaves the spent token as the only reason to
    // refuse.
    const auto reused = api.post("/auth/recovery/complete", {{"token", token}, {"password", "outra senha longa"}});
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.message(), "Link de recuperação inválido ou expirado. Peça um novo.");
}

TEST_F(RecoveryTest, NewPasswordEndsEverySessionOtherLinkAndUncollectedApproval) {
    ServerClient device(server);
    const auto signedIn =
        api.post("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode())).body;
    device.setToken(signedIn["token"].get<std::string>());
    const auto userId = signedIn["user"]["id"].get<std::string>();
    const auto keyId = newUuid();
    ASSERT_EQ(device.post("/vault/initialize", vaultInitialization(sampleKeyring(keyId), userId)).status, 201);
    // The device is trusted before it approves anything below, and the vault must exist first
    // because the approval hands over its key.
    trust(device, userId);
    ServerClient newDevice(server);
    const auto approval = newDevice
                              .post("/auth/approvals/start", {{"id", newUuid()},
                                                              {"email", "ana@example.com"},
                                                              {"public_key", randomBase64(32)},
                                                              {"device_name", "Outro aparelho"}})
                              .body;
    // Approved but deliberately not collected: the new device has not called receive yet, so the
    // 404 further down shows that the password change withdrew it.
    ASSERT_EQ(device
                  .post("/auth/approvals/" + approval["id"].get<std::string>() + "/approve",
                        {{"key_id", keyId}, {"sealed_key", randomBase64(200)}})
                  .status,
              200);
    // Two links are open at once. Only the second is used, so the refusal of the first shows that
    // completing one recovery ends the others.
    const auto older = requestLink();
    const auto token = requestLink();

    ASSERT_EQ(api.post("/auth/recovery/complete", {{"token", token}, {"password", "nova senha longa"}}).status, 200);
    EXPECT_EQ(device.get("/vault/keys").status, 401);
    EXPECT_EQ(device.post("/auth/renew").status, 401);
    EXPECT_EQ(newDevice.post("/auth/approvals/receive", approval).status, 404);
    EXPECT_EQ(api.post("/auth/recovery/complete", {{"token", older}, {"password", "outra senha longa"}}).status, 400);
    EXPECT_EQ(loginStatus("nova senha longa"), 200);
}

TEST_F(RecoveryTest, LinkExpiresAfterThirtyMinutes) {
    const auto token = requestLink();
    // 31 minutes, one past the limit. The old password must still work afterwards, since the
    // expired link changed nothing.
    server.shiftClock(31 * 60);
    EXPECT_EQ(api.post("/auth/recovery/complete", {{"token", token}, {"password", "nova senha longa"}}).status, 400);
    EXPECT_EQ(loginStatus(kPassword), 200);
}

TEST_F(RecoveryTest, UnknownAddressGetsTheSameAnswerAndNoMail) {
    const auto reply = api.post("/auth/recovery/start", {{"email", "ninguem@example.com"}});
    EXPECT_EQ(reply.status, 200);
    // Same status and an empty object, so the answer does not tell whether the address has an
    // account.
    EXPECT_EQ(reply.body, Json::object());
    EXPECT_TRUE(server.latestRecoveryLink("ninguem@example.com").isEmpty());
}

TEST_F(RecoveryTest, RepeatedRequestsAreHeldOff) {
    // Three requests pass and the fourth gets 429; after 61 minutes on the server's clock requests
    // are accepted again.
    for (int request = 0; request < 3; ++request)
        ASSERT_EQ(api.post("/auth/recovery/start", {{"email", "ana@example.com"}}).status, 200);
    EXPECT_EQ(api.post("/auth/recovery/start", {{"email", "ana@example.com"}}).status, 429);
    server.shiftClock(61 * 60);
    EXPECT_EQ(api.post("/auth/recovery/start", {{"email", "ana@example.com"}}).status, 200);
}

} // namespace
