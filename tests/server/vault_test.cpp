// The keyring: stored once, returned exactly as sent, replaced only from the revision read.

#include "server_fixture.h"

namespace {

class VaultTest : public ServerTest {
protected:
    void SetUp() override {
        account = signIn("ana@example.com");
        api.setToken(account.token);
        trust(api);
    }

    Json passwordChange(const Json& keyring, std::int64_t expectedRevision, const std::string& operationId) {
        return {{"keyring", keyring}, {"expected_revision", expectedRevision}, {"operation_id", operationId}};
    }

    SignedIn account;
};

TEST_F(VaultTest, KeyringIsStoredOnceAndReturnedAsSent) {
    EXPECT_EQ(api.get("/vault/keys").body, (Json{{"keyring", nullptr}, {"credential_revision", 0}}));
    const auto keyring = sampleKeyring(newUuid(), 1);
    ASSERT_EQ(api.post("/vault/initialize", keyring).status, 201);
    const auto keys = api.get("/vault/keys");
    EXPECT_EQ(keys.body["keyring"].dump(), keyring.dump()) << "members keep the order they were sent in";
    EXPECT_EQ(keys.body["credential_revision"], 1);

    const auto again = api.post("/vault/initialize", sampleKeyring(newUuid()));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.message(), "Este cofre já foi criado.");
    EXPECT_EQ(api.get("/vault/keys").body["keyring"], keyring);
}

TEST_F(VaultTest, MalformedKeyringsAreRefused) {
    const auto keyId = newUuid();
    auto upperKeyId = sampleKeyring(keyId);
    upperKeyId["key_id"] = "ABCDEF00-0000-4000-8000-000000000000";
    auto version3 = sampleKeyring(keyId);
    version3["version"] = 3;
    auto extraMember = sampleKeyring(keyId);
    extraMember["note"] = "x";
    auto fourPasses = sampleKeyring(keyId, 1);
    fourPasses["kdf"]["ops"] = 4;
    auto shortSalt = sampleKeyring(keyId, 1);
    shortSalt["salt"] = randomBase64(15);
    auto shortNonce = sampleKeyring(keyId);
    shortNonce["recovery"]["nonce"] = randomBase64(23);
    auto shortCiphertext = sampleKeyring(keyId);
    shortCiphertext["recovery"]["ciphertext"] = randomBase64(15);
    auto otherAlgorithm = sampleKeyring(keyId);
    otherAlgorithm["recovery"]["algorithm"] = "aes256gcm";
    auto noRecovery = sampleKeyring(keyId);
    noRecovery.erase("recovery");
    for (const auto& keyring : {upperKeyId, version3, extraMember, fourPasses, shortSalt, shortNonce, shortCiphertext,
                                otherAlgorithm, noRecovery}) {
        const auto reply = api.post("/vault/initialize", keyring);
        EXPECT_EQ(reply.status, 400) << keyring.dump();
    }
    EXPECT_TRUE(api.get("/vault/keys").body["keyring"].is_null());
}

TEST_F(VaultTest, PasswordChangeNeedsTheCurrentRevisionAndRaisesIt) {
    const auto keyId = newUuid();
    ASSERT_EQ(api.post("/vault/initialize", sampleKeyring(keyId)).status, 201);
    const auto changed = sampleKeyring(keyId, 1);
    const auto operation = newUuid();
    const auto first = api.put("/vault/password", passwordChange(changed, 1, operation));
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_EQ(first.body["credential_revision"], 2);
    EXPECT_EQ(api.put("/vault/password", passwordChange(changed, 1, operation)).body["credential_revision"], 2)
        << "a retried operation answers as before without raising the revision again";

    const auto stale = api.put("/vault/password", passwordChange(sampleKeyring(keyId, 1), 1, newUuid()));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.message(), "A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente.");
    const auto otherKey = api.put("/vault/password", passwordChange(sampleKeyring(newUuid(), 1), 2, newUuid()));
    EXPECT_EQ(otherKey.status, 409);

    const auto keys = api.get("/vault/keys");
    EXPECT_EQ(keys.body["keyring"], changed);
    EXPECT_EQ(keys.body["credential_revision"], 2);
}

TEST_F(VaultTest, PasswordChangeWithoutAVaultIsRefused) {
    EXPECT_EQ(api.put("/vault/password", passwordChange(sampleKeyring(newUuid(), 1), 0, newUuid())).status, 409);
    EXPECT_EQ(api.put("/vault/password", {{"keyring", sampleKeyring(newUuid(), 1)}}).status, 400);
}

} // namespace
