// The keyring: stored once with the vault's trust key, returned exactly as sent, replaced only
// from the revision read and never with another recovery copy.

#include "server_fixture.h"

namespace {

// Each test starts signed in but without a vault, so it can check what holds before one exists. A
// test that needs a vault calls initialize first, which sends the keyring together with the
// account's trust key. Password changes come after that and must name the revision they start
// from.
class VaultTest : public ServerTest {
protected:
    void SetUp() override {
        account = signIn("ana@example.com");
        api.setToken(account.token);
    }

    Reply initialize(const Json& keyring) {
        return api.post("/vault/initialize", vaultInitialization(keyring, account.userId));
    }

    // The expected revision guards against overwriting a newer change, while the operation id lets
    // the server recognise a repeated request.
    Json passwordChange(const Json& keyring, std::int64_t expectedRevision, const std::string& operationId) {
        return {{"keyring", keyring}, {"expected_revision", expectedRevision}, {"operation_id", operationId}};
    }

    SignedIn account;
};

TEST_F(VaultTest, KeyringIsStoredOnceAndReturnedAsSent) {
    // A missing vault is reported as nulls and revision 0, not as an error.
    EXPECT_EQ(api.get("/vault/keys").body,
              (Json{{"keyring", nullptr}, {"credential_revision", 0}, {"trust_key", nullptr}}));
    const auto keyring = sampleKeyring(newUuid(), 1);
    ASSERT_EQ(initialize(keyring).status, 201);
    const auto keys = api.get("/vault/keys");
    // Compares the serialized text, which also shows a change in the order of members.
    EXPECT_EQ(keys.body["keyring"].dump(), keyring.dump()) << "members keep the order they were sent in";
    EXPECT_EQ(keys.body["credential_revision"], 1);
    EXPECT_EQ(keys.body["trust_key"], trustKeyOf(account.userId)) << "kept beside the keyring, not inside it";

    // A different keyring cannot take the place of the first; the last check confirms that the
    // original is still stored.
    const auto again = initialize(sampleKeyring(newUuid()));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.message(), "Este cofre já foi criado.");
    EXPECT_EQ(api.get("/vault/keys").body["keyring"], keyring);
}

// Each keyring starts as a sample and gets one defect, so each refusal points to a single rule.
TEST_F(VaultTest, MalformedKeyringsAreRefused) {
    const auto keyId = newUuid();
    auto upperKeyId = sampleKeyring(keyId);
    // The form is that of a UUID, but the letters are upper case.
    upperKeyId["key_id"] = "ABCDEF00-0000-4000-8000-000000000000";
    auto version3 = sampleKeyring(keyId);
    version3["version"] = 3;
    auto extraMember = sampleKeyring(keyId);
    extraMember["note"] = "x";
    auto fourPasses = sampleKeyring(keyId, 1);
    // The kdf and salt cases ask for a version 1 keyring, unlike the others, which use the
    // sample's default version.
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
    // All attempts can share one account because a refusal creates nothing. If one were accepted,
    // later ones would get 409 instead of 400 and fail as well.
    for (const auto& keyring : {upperKeyId, version3, extraMember, fourPasses, shortSalt, shortNonce, shortCiphertext,
                                otherAlgorithm, noRecovery}) {
        const auto reply = initialize(keyring);
        EXPECT_EQ(reply.status, 400) << keyring.dump();
    }
    // A new vault always comes with its trust key, of the one size.
    auto shortTrustKey = vaultInitialization(sampleKeyring(keyId), account.userId);
    shortTrustKey["trust_key"] = randomBase64(31);
    // The first body is a bare keyring, with no trust key beside it.
    for (const auto& body : {sampleKeyring(keyId), shortTrustKey})
        EXPECT_EQ(api.post("/vault/initialize", body).status, 400) << body.dump();
    EXPECT_TRUE(api.get("/vault/keys").body["keyring"].is_null());
}

// Follows the credential revision from 1 to 2, then tries a retry, an outdated change and a change
// to another key.
TEST_F(VaultTest, PasswordChangeNeedsTheCurrentRevisionAndRaisesIt) {
    const auto keyId = newUuid();
    const auto created = sampleKeyring(keyId);
    ASSERT_EQ(initialize(created).status, 201);
    trust(api, account.userId);
    auto changed = sampleKeyring(keyId, 1);
    // The new sample must take over the stored recovery copy, or the change would be refused with
    // 400 as in the next test.
    changed["recovery"] = created["recovery"];
    const auto operation = newUuid();
    const auto first = api.put("/vault/password", passwordChange(changed, 1, operation));
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_EQ(first.body["credential_revision"], 2);
    EXPECT_EQ(api.put("/vault/password", passwordChange(changed, 1, operation)).body["credential_revision"], 2)
        << "a retried operation answers as before without raising the revision again";

    // Same content as the accepted change but a new operation id, so it counts as a new attempt.
    // It still expects revision 1 while the vault is at 2.
    const auto stale = api.put("/vault/password", passwordChange(changed, 1, newUuid()));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.message(), "A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente.");
    // The expected revision 2 is right this time; the conflict comes from a keyring with another
    // key id.
    const auto otherKey = api.put("/vault/password", passwordChange(sampleKeyring(newUuid(), 1), 2, newUuid()));
    EXPECT_EQ(otherKey.status, 409);

    const auto keys = api.get("/vault/keys");
    EXPECT_EQ(keys.body["keyring"], changed);
    EXPECT_EQ(keys.body["credential_revision"], 2);
}

TEST_F(VaultTest, PasswordChangeKeepsTheRecoveryCopyAndTheVersion) {
    const auto keyId = newUuid();
    const auto created = sampleKeyring(keyId);
    ASSERT_EQ(initialize(created).status, 201);
    trust(api, account.userId);
    // Keeps the key id fixed and varies only the version and the recovery copy, the two things
    // under test.
    const auto withRecovery = [&](int version, const Json& recovery) {
        auto keyring = sampleKeyring(keyId, version);
        keyring["recovery"] = recovery;
        return keyring;
    };
    // Holds the same values as the stored copy in another order. Its refusal shows that the
    // recovery copy must match in order as well as in content.
    Json reordered = Json::object();
    for (const char* member : {"algorithm", "version", "nonce", "ciphertext"})
        reordered[member] = created["recovery"][member];
    // The last entry is the stored keyring itself, with its own recovery copy, so its version is
    // the reason it is refused.
    const std::pair<const char*, Json> refused[] = {
        {"another recovery copy", withRecovery(1, sampleEnvelope())},
        {"the same copy, members reordered", withRecovery(1, reordered)},
        {"back to version 2", created},
    };
    for (const auto& [what, keyring] : refused) {
        // Expecting revision 1 stays correct throughout, since refusals do not raise it, and a new
        // operation id keeps each attempt from being taken for a retry.
        const auto reply = api.put("/vault/password", passwordChange(keyring, 1, newUuid()));
        EXPECT_EQ(reply.status, 400) << what;
        EXPECT_EQ(api.get("/vault/keys").body["keyring"], created) << what;
    }
    // The accepted counterpart: version 1 with the recovery copy untouched, sent to the same
    // vault.
    EXPECT_EQ(api.put("/vault/password", passwordChange(withRecovery(1, created["recovery"]), 1, newUuid())).status,
              200);
}

// Both conflicts answer 409, so the messages are checked to tell a missing vault from a trust key
// already registered.
TEST_F(VaultTest, TheTrustKeyIsRegisteredOnceAndNeverReplaced) {
    const Json other = {{"trust_key", randomBase64(32)}};
    const auto withoutVault = api.post("/vault/trust-key", other);
    EXPECT_EQ(withoutVault.status, 409);
    EXPECT_EQ(withoutVault.message(), "Este cofre ainda não foi criado.");
    ASSERT_EQ(initialize(sampleKeyring(newUuid())).status, 201);
    // Creating the vault has already registered the account's trust key, so even this first
    // separate registration comes too late.
    const auto replaced = api.post("/vault/trust-key", other);
    EXPECT_EQ(replaced.status, 409);
    EXPECT_EQ(replaced.message(), "A chave de confiança deste cofre já foi registrada.");
    // A key of the wrong size gets 400 although one is already registered, so malformed input is
    // told apart from the conflict.
    EXPECT_EQ(api.post("/vault/trust-key", {{"trust_key", randomBase64(31)}}).status, 400);
    EXPECT_EQ(api.get("/vault/keys").body["trust_key"], trustKeyOf(account.userId));
}

} // namespace
