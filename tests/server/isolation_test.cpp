// One account never reaches another's vault, items, approvals or pairings.

#include "server_fixture.h"

namespace {

// Gives one account an item, a waiting pairing and a waiting approval, then has a second account
// try to read, change, approve or consume each of them. The second account gets its own vault and
// a trusted device first, so refusals come from ownership and not from a lacking session. The
// first account's data is read again at the end to show that none of the attempts left a trace.
class IsolationTest : public ServerTest {};

TEST_F(IsolationTest, SecondAccountReachesNothingOfTheFirst) {
    const auto ana = signIn("ana@example.com");
    const auto anaKey = openVault(api, ana);
    const auto item = newUuid();
    ASSERT_EQ(api.post("/vault/items", newItem(item, anaKey), {{"Idempotency-Key", "shared-key"}}).status, 201);

    ServerClient anaPhone(server);
    anaPhone.setToken(api.post("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode()))
                          .body["token"]
                          .get<std::string>());
    const auto pairing =
        anaPhone.post("/pairings", {{"id", newUuid()}, {"public_key", randomBase64(32)}, {"device_name", "Telefone"}})
            .body["id"]
            .get<std::string>();
    // Started by a client with no session, since an approval is asked for by a device that has not
    // signed in yet.
    const auto approval = ServerClient(server)
                              .post("/auth/approvals/start", {{"id", newUuid()},
                                                              {"email", "ana@example.com"},
                                                              {"public_key", randomBase64(32)},
                                                              {"device_name", "Outro"}})
                              .body["id"]
                              .get<std::string>();

    ServerClient bia(server);
    const auto biaAccount = signIn("bia@example.com");
    const auto biaKey = openVault(bia, biaAccount);
    trust(bia, biaAccount.userId);
    // Names the second account's own key, so the approve requests below are complete and are
    // refused over whose pairing or approval it is.
    const Json sealed = {{"key_id", biaKey}, {"sealed_key", randomBase64(200)}};

    EXPECT_EQ(bia.get("/vault/keys").body["keyring"]["key_id"], biaKey);
    EXPECT_TRUE(bia.get("/sync/changes?cursor=0").body["changes"].empty());
    // If-Match 1 is the true revision of the first account's item, so a server that looked items
    // up by id alone would accept this write.
    EXPECT_EQ(bia.put("/vault/items/" + item, {{"key_id", biaKey}, {"envelope", sampleEnvelope()}, {"deleted", true}},
                      {{"If-Match", "1"}})
                  .status,
              404);
    EXPECT_TRUE(bia.get("/pairings").body["requests"].empty());
    EXPECT_TRUE(bia.get("/auth/approvals").body["requests"].empty());
    EXPECT_EQ(bia.get("/pairings/" + pairing).status, 404);
    EXPECT_EQ(bia.post("/pairings/" + pairing + "/approve", sealed).status, 404);
    EXPECT_EQ(bia.post("/pairings/" + pairing + "/consume").status, 404);
    EXPECT_EQ(bia.post("/auth/approvals/" + approval + "/approve", sealed).status, 404);

    // The same item id and idempotency key name Bia's own item: nothing is shared.
    EXPECT_EQ(bia.post("/vault/items", newItem(item, biaKey), {{"Idempotency-Key", "shared-key"}}).status, 201);
    const auto anaLog = api.get("/sync/changes?cursor=0").body["changes"];
    ASSERT_EQ(anaLog.size(), 1u);
    EXPECT_EQ(anaLog[0]["key_id"], anaKey);
    // Still not ready: the second account's approve request did not count, and the approval is
    // likewise still waiting in the first account's list.
    EXPECT_EQ(anaPhone.get("/pairings/" + pairing).body["ready"], false);
    EXPECT_EQ(api.get("/auth/approvals").body["requests"].size(), 1u);
}

} // namespace
