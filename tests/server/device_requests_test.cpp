// Sign-in approvals and pairings: a trusted device hands the sealed vault key to a new one.

#include "server_fixture.h"

#include <functional>
#include <tuple>

namespace {

// Two flows bring the vault key to a new device. An approval starts without a session, and the
// device collects its token by posting back the answer it got at the start; a pairing starts from
// a signed-in device, which polls by id and closes the request with consume. In both, a trusted
// device answers by posting a key id and a sealed key. The setup leaves api as that trusted device
// with an open vault, and separate clients play the others, so each test compares what the server
// grants to either side.
class DeviceRequestTest : public ServerTest {
protected:
    // The order is fixed: opening the vault needs the signed-in account, and its key id is what
    // later approvals must name.
    void SetUp() override {
        trusted = signIn("ana@example.com");
        keyId = openVault(api, trusted);
        trust(api, trusted.userId);
    }

    // The new device has no token here. Without an audience the member is left out, and the server
    // then lists the request as "vault". The returned answer holds the id and the secret, and
    // receive needs both. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    Json startApproval(const std::string& email, const char* audience = nullptr) {
        ServerClient newDevice(server);
        Json body = {
            {"id", newUuid()}, {"email", email}, {"public_key", randomBase64(32)}, {"device_name", "Novo aparelho"}};
        if (audience) body["audience"] = audience;
        const auto reply = newDevice.post("/auth/approvals/start", body);
        EXPECT_EQ(reply.status, 200) << reply.text;
        EXPECT_EQ(reply.body["id"], body["id"]) << "the server keeps the id the device made";
        return reply.body;
    }

    // A pairing request of a device signed in to the account, with the id it made.
    Reply startPairing(ServerClient& device, const std::string& id = newUuid()) {
        // The reply is returned unchecked, since callers expect different statuses: 201 with a
        // session, 401 without one and 403 for a partner session.
        return device.post("/pairings",
                           {{"id", id}, {"public_key", randomBase64(32)}, {"device_name", "Novo aparelho"}});
    }

    // A fresh client without a token sends the request, so the id and secret in the body are all
    // that identify the device.
    Reply receive(const Json& request) { return ServerClient(server).post("/auth/approvals/receive", request); }

    // Each call makes 208 new random bytes, so a test that compares the key later must keep the
    // body it sent. The server accepts them on approval, which shows that it passes the key on
    // without opening it.
    Json sealedKeyBody() { return {{"key_id", keyId}, {"sealed_key", randomBase64(48 + 160)}}; }

    SignedIn trusted;
    std::string keyId;
};

TEST_F(DeviceRequestTest, ApprovalSignsInOnlyTheDeviceThatAsked) {
    const auto request = startApproval("ana@example.com");
    // Comparing the whole body shows that nothing but the flag is given out before approval.
    EXPECT_EQ(receive(request).body, (Json{{"ready", false}}));

    const auto waiting = api.get("/auth/approvals");
    ASSERT_EQ(waiting.body["requests"].size(), 1u) << waiting.text;
    EXPECT_EQ(waiting.body["requests"][0]["id"], request["id"]);
    EXPECT_EQ(waiting.body["requests"][0]["device_name"], "Novo aparelho");
    EXPECT_EQ(waiting.body["requests"][0]["audience"], "vault");

    const auto sealed = sealedKeyBody();
    const auto id = request["id"].get<std::string>();
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", sealed).status, 200);
    // A second approval conflicts even with an identical body, so the first sealed key cannot be
    // replaced.
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", sealed).status, 409);
    // The request leaves the waiting list once approved, although the device has not collected it
    // yet.
    EXPECT_TRUE(api.get("/auth/approvals").body["requests"].empty());

    Json guessed = request;
    // A wrong secret gets the same 404 as an unknown request, and it does not use up the approval:
    // the correct request still succeeds right after.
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
    // The collected token must work as a session of its own, so it is tried on the vault keys.
    newDevice.setToken(approved.body["token"].get<std::string>());
    EXPECT_EQ(newDevice.get("/vault/keys").body["keyring"]["key_id"], keyId);
}

TEST_F(DeviceRequestTest, ApprovalExpiresAfterFiveMinutes) {
    const auto request = startApproval("ana@example.com");
    // 5 * 60 + 1 = 301 seconds, one second past the limit. Expiry must show on both sides: the
    // request leaves the list, cannot be approved and cannot be collected.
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
    // A new UUID is well formed but names no key of this vault, hence 409 and not 400. The request
    // stays open after the refusal, as the next poll shows.
    stale["key_id"] = newUuid();
    const auto reply = api.post("/auth/approvals/" + request["id"].get<std::string>() + "/approve", stale);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(receive(request).body["ready"], false);
}

TEST_F(DeviceRequestTest, PartnerApprovalCarriesNoKey) {
    const auto request = startApproval("ana@example.com", "partner");
    const auto id = request["id"].get<std::string>();
    // A sealed key is refused for this audience, and the refusal leaves the request pending, so
    // the approval without a key can still succeed.
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", sealedKeyBody()).status, 400);
    EXPECT_EQ(api.post("/auth/approvals/" + id + "/approve", Json::object()).status, 200);
    const auto approved = receive(request);
    EXPECT_EQ(approved.body["ready"], true);
    EXPECT_TRUE(approved.body.contains("token"));
    EXPECT_FALSE(approved.body.contains("sealed_key"));
}

TEST_F(DeviceRequestTest, ApprovalForAnUnknownAccountLooksTheSameAndNeverCompletes) {
    // No account was made for this address. The start still answers 200 with an id and a secret,
    // and polling reads like a request nobody has approved yet, so the answers do not tell whether
    // an account exists.
    const auto request = startApproval("ninguem@example.com");
    EXPECT_TRUE(request.contains("id"));
    EXPECT_TRUE(request.contains("secret"));
    EXPECT_EQ(receive(request).body, (Json{{"ready", false}}));
}

TEST_F(DeviceRequestTest, MalformedApprovalRequestsAreRefused) {
    ServerClient newDevice(server);
    const Json base = {
        {"id", newUuid()}, {"email", "ana@example.com"}, {"public_key", randomBase64(32)}, {"device_name", "Novo"}};
    // Each case changes one member of an otherwise valid body, so the 400 can only come from that
    // member. The first key is 31 bytes, one short of the 32 used elsewhere.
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

// The code both devices compare covers the request id, so only the requesting device chooses it.
TEST_F(DeviceRequestTest, TheRequestIdIsTheDevicesOwnRandomUuid) {
    ServerClient newDevice(server);
    newDevice.setToken(signInAgain("ana@example.com"));
    // One id is now held by a waiting approval and another by a waiting pairing, for the two
    // conflict cases below.
    const auto held = startApproval("ana@example.com")["id"].get<std::string>();
    const auto pairing = newUuid();
    ASSERT_EQ(startPairing(newDevice, pairing).status, 201);

    // A null id leaves the member out entirely, which is how the "missing" case works.
    const auto approvalWithId = [&](const Json& id) {
        Json body = {{"email", "ana@example.com"}, {"public_key", randomBase64(32)}, {"device_name", "Novo"}};
        if (!id.is_null()) body["id"] = id;
        return ServerClient(server).post("/auth/approvals/start", body).status;
    };
    const auto pairingWithId = [&](const Json& id) {
        Json body = {{"public_key", randomBase64(32)}, {"device_name", "Novo"}};
        if (!id.is_null()) body["id"] = id;
        return newDevice.post("/pairings", body).status;
    };
    // The malformed ids are variations of one valid UUID. The version is the first digit of the
    // third group, where 4 becomes 1; the variant is the first digit of the fourth, where 9
    // becomes c. The last two cases run against both endpoints, so they show that approvals and
    // pairings share one space of ids.
    const std::tuple<const char*, Json, int> cases[] = {
        {"missing", Json(), 400},
        {"upper case", "3C2B1A09-8F7E-4D6C-9B5A-4F3E2D1C0B0A", 400},
        {"version 1", "3c2b1a09-8f7e-1d6c-9b5a-4f3e2d1c0b0a", 400},
        {"variant c", "3c2b1a09-8f7e-4d6c-cb5a-4f3e2d1c0b0a", 400},
        {"no dashes", "3c2b1a098f7e4d6c9b5a4f3e2d1c0b0a", 400},
        {"a number", 7, 400},
        {"held by an approval", held, 409},
        {"held by a pairing", pairing, 409},
    };
    for (const auto& [what, id, status] : cases) {
        EXPECT_EQ(approvalWithId(id), status) << "approval, " << what;
        EXPECT_EQ(pairingWithId(id), status) << "pairing, " << what;
    }
    // Only the two requests made at the start remain, so no refused one was stored.
    EXPECT_EQ(api.get("/auth/approvals").body["requests"].size(), 1u);
    EXPECT_EQ(api.get("/pairings").body["requests"].size(), 1u);
}

TEST_F(DeviceRequestTest, PairingPassesTheSealedKeyToTheSignedInDevice) {
    ServerClient newDevice(server);
    const auto second = api.post("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode()));
    newDevice.setToken(second.body["token"].get<std::string>());
    const auto id = newUuid();
    const auto started = startPairing(newDevice, id);
    ASSERT_EQ(started.status, 201) << started.text;
    // Unlike an approval, a pairing returns no secret: the device already has a session and asks
    // again with its token and the id.
    EXPECT_EQ(started.body, (Json{{"id", id}}));

    EXPECT_EQ(newDevice.get("/pairings/" + id).body, (Json{{"id", id}, {"ready", false}}));
    // Consuming too early is a conflict and leaves the request open, so it can still be approved
    // below.
    EXPECT_EQ(newDevice.post("/pairings/" + id + "/consume").status, 409);
    const auto waiting = api.get("/pairings");
    ASSERT_EQ(waiting.body["requests"].size(), 1u);
    EXPECT_EQ(waiting.body["requests"][0]["id"], id);

    const auto sealed = sealedKeyBody();
    EXPECT_EQ(api.post("/pairings/" + id + "/approve", sealed).status, 200);
    // Reading the key does not end the request. Only consume does, after which the id answers 404.
    const auto ready = newDevice.get("/pairings/" + id);
    EXPECT_EQ(ready.body["ready"], true);
    EXPECT_EQ(ready.body["key_id"], keyId);
    EXPECT_EQ(ready.body["sealed_key"], sealed["sealed_key"]);

    // The device trusts itself before closing the request, so a new token must still reach it.
    trust(newDevice, trusted.userId);
    EXPECT_EQ(newDevice.post("/pairings/" + id + "/consume").status, 200);
    EXPECT_EQ(newDevice.get("/pairings/" + id).status, 404);
}

TEST_F(DeviceRequestTest, PairingNeedsASession) {
    // Without a token the answer is 401; a session that lacks the needed rights gets 403 in the
    // tests below.
    ServerClient anonymous(server);
    EXPECT_EQ(startPairing(anonymous).status, 401);
    EXPECT_EQ(anonymous.get("/pairings").status, 401);
    EXPECT_EQ(anonymous.get("/auth/approvals").status, 401);
}

TEST_F(DeviceRequestTest, KeyringChangesAndApprovalsNeedATrustedDevice) {
    // This client has a valid session for the same account but never calls trust, which is the one
    // difference from api that matters here.
    ServerClient signedIn(server);
    signedIn.setToken(api.post("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode()))
                          .body["token"]
                          .get<std::string>());
    const auto approval = startApproval("ana@example.com")["id"].get<std::string>();
    const auto pairing = startPairing(signedIn).body["id"].get<std::string>();
    auto keyring = sampleKeyring(keyId, 1);
    // The new keyring carries over the recovery part that the server already holds.
    keyring["recovery"] = api.get("/vault/keys").body["keyring"]["recovery"];
    const Json passwordChange = {{"keyring", keyring}, {"expected_revision", 1}, {"operation_id", newUuid()}};
    // Each case takes the client as a parameter, so the same action can be sent by either device.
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
        // The untrusted device goes first. The trusted one then succeeds with the same action,
        // which shows that the sender caused the 403 and that the refusal used nothing up. The
        // password change runs before the approvals, and they still pass with the same key id.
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

    // The lambdas capture the partner client by reference and run while it is in scope. All seven
    // requests must get the same status and message, whichever endpoint they reach.
    const std::pair<const char*, std::function<Reply()>> vaultRequests[] = {
        {"keyring", [&] { return partner.get("/vault/keys"); }},
        {"change log", [&] { return partner.get("/sync/changes?cursor=0"); }},
        {"item write", [&] { return partner.post("/vault/items", newItem(newUuid(), keyId)); }},
        {"trust challenge", [&] { return partner.post("/auth/trust/challenge"); }},
        {"trust", [&] { return partner.post("/auth/trust"); }},
        {"pairing", [&] { return startPairing(partner); }},
        {"approvals", [&] { return partner.get("/auth/approvals"); }},
    };
    for (const auto& [name, send] : vaultRequests) {
        const auto reply = send();
        EXPECT_EQ(reply.status, 403) << name;
        EXPECT_EQ(reply.message(), "Esta sessão do Painel Partner não dá acesso ao cofre.") << name;
    }
    // The refusals above did not end the session, which can still renew itself and log out. Logout
    // comes before the last renewal, whose 401 shows that the session is over.
    EXPECT_EQ(partner.post("/auth/renew").status, 200);
    EXPECT_EQ(partner.post("/auth/logout").status, 200);
    EXPECT_EQ(partner.post("/auth/renew").status, 401);
}

} // namespace
