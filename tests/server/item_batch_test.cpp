// The batch write of personal items: up to 500 new items in one request, all or nothing, each
// under its own idempotency key, within the session's own vault and the account's quota.

#include "server_fixture.h"

namespace {

class ItemBatchTest : public ServerTest {
protected:
    void SetUp() override { keyId = openVault(api, signIn("ana@example.com")); }

    // count new items, each with a fresh id and idempotency key.
    Json batch(int count) {
        Json items = Json::array();
        for (int i = 0; i < count; ++i) {
            Json item = newItem(newUuid(), keyId);
            item["idempotency_key"] = newUuid();
            items.push_back(std::move(item));
        }
        return Json{{"items", std::move(items)}};
    }

    std::size_t logSize() {
        std::size_t size = 0;
        for (Json page = api.get("/sync/changes?cursor=0").body;; page = api.get("/sync/changes?cursor=" +
                                                                                 std::to_string(page["cursor"].get<long long>())).body) {
            size += page["changes"].size();
            if (!page["has_more"].get<bool>()) return size;
        }
    }

    std::string keyId;
};

TEST_F(ItemBatchTest, FiveHundredItemsInOneRequestEachAnsweredAsItsOwnCreation) {
    const Json body = batch(500);
    const auto reply = api.post("/vault/items/batch", body);
    ASSERT_EQ(reply.status, 200) << reply.text;
    ASSERT_EQ(reply.body["items"].size(), 500u);
    EXPECT_EQ(reply.body["items"][7], (Json{{"item_id", body["items"][7]["id"]}, {"revision", 1}}));
    EXPECT_EQ(logSize(), 500u);

    EXPECT_EQ(api.post("/vault/items/batch", batch(501)).status, 400);
    EXPECT_EQ(api.post("/vault/items/batch", Json{{"items", Json::array()}}).status, 400);
    EXPECT_EQ(logSize(), 500u);
}

TEST_F(ItemBatchTest, OneRefusedItemRefusesTheBatchAndWritesNothingOfIt) {
    const std::string existing = newUuid();
    ASSERT_EQ(api.post("/vault/items", newItem(existing, keyId)).status, 201);
    Json body = batch(3);
    body["items"][2]["id"] = existing;
    const auto reply = api.post("/vault/items/batch", body);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.message(), "Item 3 do lote: Este item já existe.");
    EXPECT_EQ(logSize(), 1u);

    // Nothing of the refused batch was remembered either: once mended it is written whole.
    body["items"][2]["id"] = newUuid();
    EXPECT_EQ(api.post("/vault/items/batch", body).status, 200);
    EXPECT_EQ(logSize(), 4u);
}

TEST_F(ItemBatchTest, ARetriedBatchIsAnsweredAgainAndAKeyNamesOneItemOnly) {
    const Json body = batch(3);
    const auto first = api.post("/vault/items/batch", body);
    ASSERT_EQ(first.status, 200) << first.text;
    const auto retry = api.post("/vault/items/batch", body);
    EXPECT_EQ(retry.status, 200);
    EXPECT_EQ(retry.body, first.body);
    EXPECT_EQ(logSize(), 3u);

    // A batch that repeats one item already written, among new ones, writes only the new ones.
    Json mixed = batch(2);
    mixed["items"].push_back(body["items"][1]);
    const auto partlyRetried = api.post("/vault/items/batch", mixed);
    ASSERT_EQ(partlyRetried.status, 200) << partlyRetried.text;
    EXPECT_EQ(partlyRetried.body["items"][2], first.body["items"][1]);
    EXPECT_EQ(logSize(), 5u);

    Json reused = batch(1);
    reused["items"][0]["idempotency_key"] = body["items"][0]["idempotency_key"];
    const auto refused = api.post("/vault/items/batch", reused);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.message(), "Esta chave de idempotência já foi usada em outra requisição.");
}

TEST_F(ItemBatchTest, OnlyASignedInSessionWritesAndOnlyIntoItsOwnVault) {
    ServerClient stranger(server);
    EXPECT_EQ(stranger.post("/vault/items/batch", batch(1)).status, 401);

    // Bia's session writes into Bia's vault only: Ana's key id is refused there, Ana's log unchanged.
    ServerClient bia(server);
    const std::string biaKey = openVault(bia, signIn("bia@example.com"));
    const auto intoAna = bia.post("/vault/items/batch", batch(2));
    EXPECT_EQ(intoAna.status, 409);
    EXPECT_EQ(intoAna.message(), "Item 1 do lote: A chave do cofre mudou. Sincronize e tente novamente.");
    Json own = batch(1);
    own["items"][0]["key_id"] = biaKey;
    EXPECT_EQ(bia.post("/vault/items/batch", own).status, 200);
    EXPECT_EQ(logSize(), 0u);

    Json unknownMember = batch(1);
    unknownMember["items"][0]["revision"] = 7;
    EXPECT_EQ(api.post("/vault/items/batch", unknownMember).status, 400);
}

class ItemBatchQuotaTest : public ServerTest {
protected:
    ItemBatchQuotaTest()
        : ServerTest({"--account-quota-mib", "1"}) {}
};

TEST_F(ItemBatchQuotaTest, ABatchPastTheQuotaIsRefusedWhole) {
    const std::string keyId = openVault(api, signIn("ana@example.com"));
    // About 330 KB each: three fit in the 1 MiB quota, four do not.
    Json items = Json::array();
    for (int i = 0; i < 4; ++i) {
        Json item = newItem(newUuid(), keyId);
        item["envelope"] = sampleEnvelope(240'000);
        items.push_back(std::move(item));
    }
    const auto full = api.post("/vault/items/batch", Json{{"items", items}});
    EXPECT_EQ(full.status, 507);
    EXPECT_EQ(full.message(),
              "Item 4 do lote: Este cofre atingiu o limite de armazenamento da conta. A alteração não foi salva.");
    EXPECT_EQ(api.get("/sync/changes?cursor=0").body["changes"].size(), 0u);
    items.erase(items.size() - 1);
    EXPECT_EQ(api.post("/vault/items/batch", Json{{"items", items}}).status, 200);
}

} // namespace
