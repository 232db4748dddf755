// Sign-in approvals and pairings: a trusted device hands the sealed vault key to a new one.

#include "server_fixture.h"

#include <functional>

namespace {

class DeviceRequestTest : public ServerTest {
protected:
    void SetUp() override {
        trusted = signIn("ana@example.com");
        keyId = openVault(api, trusted);
        trust(api);
    }

    Json startApproval(const std::string& email, const char* audience = nullptr) {
        ServerClient newDevice(server);
        Json body = {{"email", email}, {"public_key", randomBase64(32)}, {"device_name", "Novo aparelho"}};
        if (audience) body["audience"] = audience;
        const auto reply = newDevice.post("/auth/approvals/start", body);
        EXPECT_EQ(reply.status, 200) << reply.text;
        return reply.body;
    }

    Reply receive(const Json& request) { return ServerClient(server).post("/auth/approvals/receive", request); }

    Json sealedKeyBody() { return {{"key_id", keyId}, {"sealed_key", randomBase64(48 + 160)}}; }

    SignedIn trusted;
    std::string keyId;
};

TEST_F(DeviceRequestTest, ApprovalSignsInOnlyTheDeviceThatAsked) {
    const auto request = startApproval("ana@example.com");
    EXPECT_EQ(receive(request).body, (Json{{"ready", false}}));

    const auto waiting = api.get("/auth/approvals");
    ASSERT_EQ(waiting.body["requests"].size(), 1u) << waiting.text;
    EXPECT_EQ(waiting.body["requests"][0]["id"], request["id"]);
    EXPECT_EQ(waiting.body["requests"][0]["device_name"], "Novo aparelho");
    EXPECT_EQ(waiting.body["requests"][0]["audience"], "vault");

    const auto sealed = sealedKeyBody();
    const auto id = request["id"].get<std::string>();
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", sealed).status, 200);
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", sealed).status, 409);
    EXPECT_TRUE(api.get("/auth/approvals").body["requests"].empty());

    Json guessed = request;
    guessed["secret"] = "outro";
    EXPECT_EQ(receive(guessed).status, 404);
    const auto approved = receive(request);
    ASSERT_EQ(approved.status, 200) << approved.text;
    EXPECT_EQ(approved.body["ready"], true);
    EXPECT_EQ(approved.body["user"]["id"], trusted.userId);
    EXPECT_EQ(approved.body["key_id"], keyId);
    EXPECT_EQ(approved.body["sealed_key"], sealed["sealed_key"]);
    EXPECT_EQ(receive(request).status, 404) << "an approval is collected once";

    ServerClient newDevice(server);
    newDevice.setToken(approved.body["token"].get<std::string>());
    EXPECT_EQ(newDevice.get("/vault/keys").body["keyring"]["key_id"], keyId);
}

TEST_F(DeviceRequestTest, ApprovalExpiresAfterFiveMinutes) {
    const auto request = startApproval("ana@example.com");
    server.shiftClock(5 * 60 + 1);
    EXPECT_TRUE(api.get("/auth/approvals").body["requests"].empty());
    const auto late = api.post("/auth/approvals/" + request["id"].get<std::string>() + "/approve", sealedKeyBody());
    EXPECT_EQ(late.status, 404);
    EXPECT_EQ(late.message(), "Solicitação não encontrada ou expirada.");
    EXPECT_EQ(receive(request).status, 404);
}

TEST_F(DeviceRequestTest, ApprovalRefusesAKeyOfAnotherVault) {
    const auto request = startApproval("ana@example.com");
    Json stale = sealedKeyBody();
    stale["key_id"] = newUuid();
    const auto reply = api.post("/auth/approvals/" + request["id"].get<std::string>() + "/approve", stale);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(receive(request).body["ready"], false);
}

TEST_F(DeviceRequestTest, PartnerApprovalCarriesNoKey) {
    const auto request = startApproval("ana@example.com", "partner");
    const auto id = request["id"].get<std::string>();
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", sealedKeyBody()).status, 400);
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", Json::object()).status, 200);
    const auto approved = receive(request);
    EXPECT_EQ(approved.body["ready"], true);
    EXPECT_TRUE(approved.body.contains("token"));
    EXPECT_FALSE(approved.body.contains("sealed_key"));
}

TEST_F(DeviceRequestTest, ApprovalForAnUnknownAccountLooksTheSameAndNeverCompletes) {
    const auto request = startApproval("ninguem@example.com");
    EXPECT_TRUE(request.contains("id"));
    EXPECT_TRUE(request.contains("secret"));
    EXPECT_EQ(receive(request).body, (Json{{"ready", false}}));
}

TEST_F(DeviceRequestTest, MalformedApprovalRequestsAreRefused) {
    ServerClient newDevice(server);
    const Json base = {{"email", "ana@example.com"}, {"public_key", randomBase64(32)}, {"device_name", "Novo"}};
    for (const auto& [member, value] : std::vector<std::pair<std::string, Json>>{{"public_key", randomBase64(31)},
                                                                                 {"public_key", "não é base64"},
                                                                                 {"device_name", ""},
                                                                                 {"audience", "outro"},
                                                                                 {"email", 5}}) {
        Json body = base;
        body[member] = value;
        EXPECT_EQ(newDevice.post("/auth/approvals/start", body).status, 400) << member << " = " << value;
    }
}

TEST_F(DeviceRequestTest, PairingPassesTheSealedKeyToTheSignedInDevice) {
    ServerClient newDevice(server);
    const auto second = api.post("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode()));
    newDevice.setToken(second.body["token"].get<std::string>());
    const auto started =
        newDevice.post("/pairings", {{"public_key", randomBase64(32)}, {"device_name", "Novo aparelho"}});
    ASSERT_EQ(started.status, 201) << started.text;
    const auto id = started.body["id"].get<std::string>();

    EXPECT_EQ(newDevice.get("/pairings/" + id).body, (Json{{"id", id}, {"ready", false}}));
    EXPECT_EQ(newDevice.post("/pairings/" + id + "/consume").status, 409);
    const auto waiting = api.get("/pairings");
    ASSERT_EQ(waiting.body["requests"].size(), 1u);
    EXPECT_EQ(waiting.body["requests"][0]["id"], id);

    const auto sealed = sealedKeyBody();
    EXPECT_EQ(api.post("/pairings/" + id + "/approve", sealed).status, 200);
    const auto ready = newDevice.get("/pairings/" + id);
    EXPECT_EQ(ready.body["ready"], true);
    EXPECT_EQ(ready.body["key_id"], keyId);
    EXPECT_EQ(ready.body["sealed_key"], sealed["sealed_key"]);

    // The device trusts itself before closing the request, so a new token must still reach it.
    newDevice.setToken(newDevice.post("/auth/trust").body["token"].get<std::string>());
    EXPECT_EQ(newDevice.post("/pairings/" + id + "/consume").status, 200);
    EXPECT_EQ(newDevice.get("/pairings/" + id).status, 404);
}

TEST_F(DeviceRequestTest, PairingNeedsASession) {
    ServerClient anonymous(server);
    EXPECT_EQ(anonymous.post("/pairings", {{"public_key", randomBase64(32)}, {"device_name", "Novo"}}).status, 401);
    EXPECT_EQ(anonymous.get("/pairings").status, 401);
    EXPECT_EQ(anonymous.get("/auth/approvals").status, 401);
}

TEST_F(DeviceRequestTest, KeyringChangesAndApprovalsNeedATrustedDevice) {
    ServerClient signedIn(server);
    signedIn.setToken(api.post("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode()))
                          .body["token"]
                          .get<std::string>());
    const auto approval = startApproval("ana@example.com")["id"].get<std::string>();
    const auto pairing =
        signedIn.post("/pairings", {{"public_key", randomBase64(32)}, {"device_name", "Novo aparelho"}})
            .body["id"]
            .get<std::string>();
    const Json passwordChange = {
        {"keyring", sampleKeyring(keyId, 1)}, {"expected_revision", 1}, {"operation_id", newUuid()}};
    const std::pair<const char*, std::function<Reply(ServerClient&)>> cases[] = {
        {"vault password", [&](ServerClient& client) { return client.put("/vault/password", passwordChange); }},
        {"sign-in approval",
         [&](ServerClient& client) {
             return client.post("/auth/approvals/" + approval + "/approve", sealedKeyBody());
         }},
        {"pairing",
         [&](ServerClient& client) { return client.post("/pairings/" + pairing + "/approve", sealedKeyBody()); }},
    };
    for (const auto& [name, send] : cases) {
        const auto refused = send(signedIn);
        EXPECT_EQ(refused.status, 403) << name;
        EXPECT_EQ(refused.message(), "Esta ação só pode ser feita em um aparelho autorizado desta conta.") << name;
        EXPECT_EQ(send(api).status, 200) << name;
    }
}

TEST_F(DeviceRequestTest, PartnerSessionReachesNothingButItself) {
    const auto request = startApproval("ana@example.com", "partner");
    ASSERT_EQ(api.post("/auth/approvals/" + request["id"].get<std::string>() + "/approve").status, 200);
    ServerClient partner(server);
    partner.setToken(receive(request).body["token"].get<std::string>());

    const std::pair<const char*, std::function<Reply()>> vaultRequests[] = {
        {"keyring", [&] { return partner.get("/vault/keys"); }},
        {"change log", [&] { return partner.get("/sync/changes?cursor=0"); }},
        {"item write", [&] { return partner.post("/vault/items", newItem(newUuid(), keyId)); }},
        {"trust", [&] { return partner.post("/auth/trust"); }},
        {"pairing",
         [&] {
             return partner.post("/pairings", {{"public_key", randomBase64(32)}, {"device_name", "x"}});
         }},
        {"approvals", [&] { return partner.get("/auth/approvals"); }},
    };
    for (const auto& [name, send] : vaultRequests) {
        const auto reply = send();
        EXPECT_EQ(reply.status, 403) << name;
        EXPECT_EQ(reply.message(), "Esta sessão do Painel Partner não dá acesso ao cofre.") << name;
    }
    EXPECT_EQ(partner.post("/auth/renew").status, 200);
    EXPECT_EQ(partner.post("/auth/logout").status, 200);
    EXPECT_EQ(partner.post("/auth/renew").status, 401);
}

} // namespace
