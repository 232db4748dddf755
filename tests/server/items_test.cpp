// Personal item writes: create, conditional replace, idempotent retries, strict envelopes.

#include "server_fixture.h"

namespace {

// Writes items to a personal vault and checks each answer against the change log. SetUp signs in
// and opens a vault, whose key id goes into the items the tests build. A creation starts an item
// at revision 1, and a replacement must name the current revision in If-Match and raises it by
// one. Refused writes must leave the log as it was, so the tests count its entries through
// changes() after the refusals. A second fixture repeats the idea against a server started with a
// small storage quota.
class ItemsTest : public ServerTest {
protected:
    void SetUp() override {
        account = signIn("ana@example.com");
        keyId = openVault(api, account);
    }

    Json changes() {
        const auto reply = api.get("/sync/changes?cursor=0");
        EXPECT_EQ(reply.status, 200) << reply.text;
        return reply.body["changes"];
    }

    Json replacement(bool deleted = false) {
        return {{"key_id", keyId}, {"envelope", sampleEnvelope()}, {"deleted", deleted}};
    }

    SignedIn account;
    std::string keyId;
};

TEST_F(ItemsTest, CreateAndReplaceOnlyFromTheCurrentRevision) {
    const auto id = newUuid();
    const auto created = api.post("/vault/items", newItem(id, keyId));
    ASSERT_EQ(created.status, 201) << created.text;
    EXPECT_EQ(created.body, (Json{{"item_id", id}, {"revision", 1}}));
    // Without an idempotency key a second creation is no retry, so the existing id makes it a
    // conflict.
    EXPECT_EQ(api.post("/vault/items", newItem(id, keyId)).status, 409);

    // Kept in a variable because the log is later compared with this exact envelope.
    const auto trashed = replacement(true);
    const auto replaced = api.put("/vault/items/" + id, trashed, {{"If-Match", "1"}});
    ASSERT_EQ(replaced.status, 200) << replaced.text;
    EXPECT_EQ(replaced.body["revision"], 2);

    // The item is at revision 2 by now, so naming revision 1 means the writer has not seen the
    // last change.
    const auto stale = api.put("/vault/items/" + id, replacement(), {{"If-Match", "1"}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.message(), "O item foi alterado em outro aparelho. Sincronize e tente novamente.");
    EXPECT_EQ(api.put("/vault/items/" + id, replacement()).status, 400) << "If-Match is required";
    EXPECT_EQ(api.put("/vault/items/" + newUuid(), replacement(), {{"If-Match", "1"}}).status, 404);

    // Two entries, the creation and the one accepted replacement; the four refused writes added
    // none. Comparing the whole entry also catches a member too many.
    const auto log = changes();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], (Json{{"item_id", id},
                            {"revision", 2},
                            {"key_id", keyId},
                            {"envelope", trashed["envelope"]},
                            {"deleted", true}}));
}

TEST_F(ItemsTest, RetriedWriteIsAnsweredAgainWithoutWritingTwice) {
    const auto id = newUuid();
    const auto body = newItem(id, keyId);
    const std::map<std::string, std::string> key{{"Idempotency-Key", newUuid()}};
    const auto first = api.post("/vault/items", body, key);
    const auto retry = api.post("/vault/items", body, key);
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(retry.status, first.status);
    // The raw text is compared, so the retry must repeat the first answer to the letter.
    EXPECT_EQ(retry.text, first.text);
    EXPECT_EQ(changes().size(), 1u);

    // The key is the same but the body has a new item id, so this is a different request and must
    // not receive the stored answer.
    const auto reused = api.post("/vault/items", newItem(newUuid(), keyId), key);
    EXPECT_EQ(reused.status, 409) << "a key names one request only";

    // A refused replacement is the first answer too, and stays so.
    const std::map<std::string, std::string> staleKey{{"Idempotency-Key", newUuid()}, {"If-Match", "7"}};
    // The same body is sent both times; a changed one would get a 409 for reusing the key and hide
    // what is tested here. The item is at revision 1, so If-Match 7 is stale.
    const auto edit = replacement();
    EXPECT_EQ(api.put("/vault/items/" + id, edit, staleKey).status, 409);
    EXPECT_EQ(api.put("/vault/items/" + id, edit, staleKey).status, 409);
    EXPECT_EQ(changes().size(), 1u);
}

TEST_F(ItemsTest, EnvelopeComesBackWithItsMembersInTheOrderSent) {
    const auto envelope = sampleEnvelope();
    Json reordered = Json::object();
    for (const auto* member : {"ciphertext", "nonce", "algorithm", "version"})
        reordered[member] = envelope[member];
    Json body = newItem(newUuid(), keyId);
    body["envelope"] = reordered;
    ASSERT_EQ(api.post("/vault/items", body).status, 201);
    // Texts are compared so that the order of members counts, not just their values.
    EXPECT_EQ(changes()[0]["envelope"].dump(), reordered.dump());
}

TEST_F(ItemsTest, MalformedItemsAreRefused) {
    // Each case starts from a valid new item and spoils one thing, so a 400 can be traced to that
    // change. A new case should keep to a single change too.
    const auto make = [this](const std::function<void(Json&)>& spoil) {
        Json body = newItem(newUuid(), keyId);
        spoil(body);
        return body;
    };
    const std::pair<const char*, Json> cases[] = {
        {"upper-case id", make([](Json& b) { b["id"] = "ABCDEF00-0000-4000-8000-000000000000"; })},
        {"deleted as number", make([](Json& b) { b["deleted"] = 1; })},
        {"extra member", make([](Json& b) { b["revision"] = 1; })},
        {"envelope member extra", make([](Json& b) { b["envelope"]["label"] = "x"; })},
        {"nonce of 23 bytes", make([](Json& b) { b["envelope"]["nonce"] = randomBase64(23); })},
        {"ciphertext of 15 bytes", make([](Json& b) { b["envelope"]["ciphertext"] = randomBase64(15); })},
        {"ciphertext over 1 MiB", make([](Json& b) { b["envelope"]["ciphertext"] = randomBase64(1024 * 1024 + 1); })},
        {"ciphertext not Base64", make([](Json& b) { b["envelope"]["ciphertext"] = "****"; })},
        {"version 2", make([](Json& b) { b["envelope"]["version"] = 2; })},
    };
    for (const auto& [name, body] : cases)
        EXPECT_EQ(api.post("/vault/items", body).status, 400) << name;

    // Exactly 1 MiB, 1,048,576 bytes, is accepted, while the case above with one byte more is
    // refused: the limit is inclusive.
    Json largest = newItem(newUuid(), keyId);
    largest["envelope"]["ciphertext"] = randomBase64(1024 * 1024);
    EXPECT_EQ(api.post("/vault/items", largest).status, 201);

    // A well-formed key id that is not the vault's is a conflict, 409, and not a malformed body.
    // The single log entry is the largest item.
    Json otherKey = newItem(newUuid(), newUuid());
    EXPECT_EQ(api.post("/vault/items", otherKey).status, 409);
    EXPECT_EQ(changes().size(), 1u);
}

TEST_F(ItemsTest, ItemsNeedAVault) {
    ServerClient other(server);
    // This account has a session but no vault; the answer must name the missing vault although the
    // key id is foreign as well.
    other.setToken(signIn("bia@example.com").token);
    const auto reply = other.post("/vault/items", newItem(newUuid(), keyId));
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.message(), "Este cofre ainda não foi criado.");
}

class QuotaTest : public ServerTest {
protected:
    // The quota is set when the server starts, so it needs a fixture of its own and holds for each
    // account on that server.
    QuotaTest()
        : ServerTest({"--account-quota-mib", "1"}) {}

    // A new item whose envelope takes about 400 KB: two fit in the quota, three do not.
    Reply writeLargeItem(ServerClient& client, const std::string& keyId) {
        // Base64 turns 3 bytes into 4 characters, so 300,000 bytes become 400,000. Two items take
        // about 800,000 of the 1,048,576 bytes allowed; a third would bring them to 1,200,000.
        Json body = newItem(newUuid(), keyId);
        body["envelope"] = sampleEnvelope(300'000);
        return client.post("/vault/items", body);
    }
};

TEST_F(QuotaTest, WritesPastTheAccountQuotaAreRefusedAndOtherAccountsGoOn) {
    const auto keyId = openVault(api, signIn("ana@example.com"));
    ASSERT_EQ(writeLargeItem(api, keyId).status, 201);
    ASSERT_EQ(writeLargeItem(api, keyId).status, 201);
    const auto full = writeLargeItem(api, keyId);
    EXPECT_EQ(full.status, 507);
    EXPECT_EQ(full.message(), "Este cofre atingiu o limite de armazenamento da conta. A alteração não foi salva.");
    EXPECT_EQ(api.get("/sync/changes?cursor=0").body["changes"].size(), 2u);

    // The second account uses the same full-up server, which shows that the quota is counted per
    // account.
    ServerClient bia(server);
    const auto biaKey = openVault(bia, signIn("bia@example.com"));
    EXPECT_EQ(writeLargeItem(bia, biaKey).status, 201);
}

} // namespace
