/*
 * Exercises how a collection key passes from its owner to a member, and how shared items are then
 * encrypted. Identities are derived from a vault key and a user id; the owner seals and signs a
 * grant for the member's public record, and the member opens it from a collection record that
 * combines the grant with the terms it is presented under. The refusal tests change one part of
 * that chain at a time and compare the exact message, which shows which check stopped it. Fixed
 * vectors then hold the derivation, the signed text and the opening to known results.
 */
#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/sharing_crypto.h"
#include "fixtures/key_leak_test.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// The decoded bytes are wiped as they are copied, so the key remains only in the SecureKey. Text
// that decodes to another length than a key's makes copyAndWipe throw.
SecureKey keyFromBase64(const std::string& text) {
    SecretBytes bytes = fromBase64(text);
    return SecureKey::copyAndWipe(bytes.span());
}

// The same fill gives the same key on every run, and different fills stand for different vaults.
SecureKey keyOf(unsigned char fill) {
    std::array<unsigned char, SecureKey::kSize> bytes{};
    bytes.fill(fill);
    return SecureKey::copyAndWipe(bytes);
}

// Key bytes are handed out only inside a read callback, so the two reads are nested to have both
// at hand. The comparison runs over the length of a and relies on both keys having the one size
// SecureKey accepts.
bool sameBytes(const SecureKey& a, const SecureKey& b) {
    return a.read([&](auto x) { return b.read([&](auto y) { return std::equal(x.begin(), x.end(), y.begin()); }); });
}

// A file that cannot be opened throws, so a vector test fails instead of passing with nothing
// compared.
Json readVectors(const char* name) {
    QFile file(QStringLiteral(FV_CRYPTO_VECTORS "/%1").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing vector file");
    return Json::parse(file.readAll().toStdString());
}

QString qtext(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

class SharingCryptoTest : public KeyLeakTest {
protected:
    // The collection record a member receives for a grant, as the server lists it.
    static Json collectionRecord(const QString& id, qint64 keyVersion, const QString& permission, const Json& grant) {
        // The id, version and permission are passed apart from the grant, which lets a test
        // present a grant under other terms than those it was signed for.
        return Json{{"id", id.toStdString()},
                    {"key_version", keyVersion},
                    {"permission", permission.toStdString()},
                    {"sealed_key", grant["sealed_key"]},
                    {"signature", grant["signature"]}};
    }

    // A grant whose content is written by hand and properly sealed and signed by owner: what a
    // confused or hostile owner's client could send.
    static Json handMadeGrant(const SharingIdentity& owner, const Json& member, const QString& collectionId,
                              qint64 keyVersion, const QString& permission, const Json& content) {
        const std::string text = content.dump();
        const SecretBytes boxKey = fromBase64(member["box_key"].get<std::string>());
        // A sealed box is longer than its text by crypto_box_SEALBYTES, which holds the one-time
        // public key and the authentication tag.
        std::vector<unsigned char> sealed(text.size() + crypto_box_SEALBYTES);
        // Sealing needs only the member's public key and does not tell who sealed it, so the
        // origin of a grant rests on the signature made below.
        crypto_box_seal(sealed.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), boxKey.data());
        const QString sealedKey = toBase64(std::span<const unsigned char>(sealed));
        // The signed text includes the sealed key in its Base64 form, so sealing has to come
        // first. It also binds the collection, version, member and permission, which stay outside
        // the box.
        const QByteArray message =
            SharingCrypto::grantMessage(collectionId, keyVersion, qtext(member["user_id"]), permission, sealedKey)
                .toUtf8();
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secret[crypto_sign_SECRETKEYBYTES];
        unsigned char signature[crypto_sign_BYTES];
        // libsodium signs with an expanded secret key, rebuilt here from the identity's seed. The
        // public half is produced by the same call and is not used further.
        owner.signSeed().read([&](auto seed) { crypto_sign_seed_keypair(publicKey, secret, seed.data()); });
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()), secret);
        // The expanded key lies in a plain array that no SecureKey frees, so it is wiped by hand
        // once the signature exists.
        sodium_memzero(secret, sizeof secret);
        return Json{{"sealed_key", sealedKey.toStdString()},
                    {"signature", toBase64(std::span<const unsigned char>(signature)).toStdString()}};
    }

    // Declared before crypto because members are initialised in declaration order and crypto is
    // constructed from this one.
    VaultCrypto vaultCrypto;
    SharingCrypto crypto{vaultCrypto};
};

} // namespace

TEST_F(SharingCryptoTest, IdentityFollowsTheVaultKeyAndUserIdOnly) {
    auto vault = vaultCrypto.createDevice("user-1");
    const SharingIdentity first = crypto.identity(vault.vaultKey, "user-1");
    const SharingIdentity second = crypto.identity(vault.vaultKey, "user-1");
    EXPECT_EQ(first.record().dump(), second.record().dump()); // proofs included: Ed25519 is deterministic
    EXPECT_EQ(SharingCrypto::fingerprint(first.record()), SharingCrypto::fingerprint(second.record()));
    std::vector<std::string> members;
    for (const auto& [name, value] : first.record().items())
        members.push_back(name);
    // The order of the members counts as well as their names, because records are also compared as
    // whole dumps, here and against the vectors.
    EXPECT_EQ(members, (std::vector<std::string>{"user_id", "box_key", "sign_key", "proof"}));

    // A password change re-wraps the same vault key, so the identity stays.
    const Json ring = vaultCrypto.changePassword("a long vault password", "user-1", vault.keyring, vault.vaultKey);
    {
        const SecureKey unlocked = vaultCrypto.unlock("a long vault password", "user-1", ring);
        EXPECT_EQ(crypto.identity(unlocked, "user-1").record(), first.record());
    }
    // A new vault key, or another account with the same key, is another identity.
    auto otherVault = vaultCrypto.createDevice("user-1");
    // One input changes at a time: first the vault key under the same user id, then the user id
    // under the same vault key. Each must lead to other public keys.
    EXPECT_NE(crypto.identity(otherVault.vaultKey, "user-1").record()["box_key"], first.record()["box_key"]);
    EXPECT_NE(crypto.identity(vault.vaultKey, "user-2").record()["sign_key"], first.record()["sign_key"]);
}

TEST_F(SharingCryptoTest, DisposeFreesBothSecretKeys) {
    const SecureKey vaultKey = keyOf(1);
    // Counted after vaultKey exists, so the difference of 2 belongs to the identity's box and
    // signing keys alone. The count must drop at dispose, while identity is still in scope.
    const int before = SecureKey::liveCount();
    SharingIdentity identity = crypto.identity(vaultKey, "u");
    EXPECT_EQ(SecureKey::liveCount(), before + 2);
    identity.dispose();
    EXPECT_TRUE(identity.isDisposed());
    EXPECT_EQ(SecureKey::liveCount(), before);
    EXPECT_EQ(qtext(identity.record()["user_id"]), "u"); // the public record stays
}

TEST_F(SharingCryptoTest, FingerprintsAreEightGroupsOfFourAndRefuseInvalidRecords) {
    const QRegularExpression format("^[0-9A-F]{4}( [0-9A-F]{4}){7}$");
    for (unsigned char fill = 0; fill < 20; ++fill) {
        const SecureKey vaultKey = keyOf(fill);
        const QString code = SharingCrypto::fingerprint(crypto.identity(vaultKey, QString::number(fill)).record());
        // Eight groups of four digits and the seven spaces between them: 8 * 4 + 7 = 39.
        EXPECT_EQ(code.size(), 39);
        EXPECT_TRUE(format.match(code).hasMatch()) << code.toStdString();
    }

    const SecureKey vaultKey = keyOf(9);
    const Json good = crypto.identity(vaultKey, "u").record();
    const Json other = crypto.identity(vaultKey, "v").record();
    // Copies the valid record and replaces one member, so everything else, including the proof
    // unless it is the one replaced, stays genuine.
    const auto with = [&](const char* member, Json value) {
        Json record = good;
        record[member] = std::move(value);
        return record;
    };
    std::string alteredProof = good["proof"].get<std::string>();
    // The fourth character becomes another valid Base64 digit, so the text still decodes and it is
    // the proof itself that fails, not its encoding.
    alteredProof[3] = alteredProof[3] == 'A' ? 'B' : 'A';
    const Json cases[] = {
        with("proof", alteredProof),
        with("proof", other["proof"]),     // a valid proof of another record
        with("user_id", "v"),              // the proof binds the user id
        with("box_key", other["box_key"]), // and the box key
        with("box_key", toBase64(QByteArray(31, 'k')).toStdString()),
        with("sign_key", toBase64(QByteArray(33, 'k')).toStdString()),
        with("box_key", "not Base64!"),
        with("proof", 5),
        Json::object(),
        Json::array(),
    };
    // Wrong lengths, wrong types, bad Base64 and missing members all end in the same message as a
    // failed proof, so no JSON or decoding error reaches the caller.
    for (const Json& record : cases)
        EXPECT_EQ(messageOf([&] { (void)SharingCrypto::fingerprint(record); }), "Identidade criptográfica inválida.")
            << record.dump();
}

TEST_F(SharingCryptoTest, GrantOpensForTheMemberWithTheSameKey) {
    const SecureKey ownerVault = keyOf(1);
    const SecureKey memberVault = keyOf(2);
    const SharingIdentity owner = crypto.identity(ownerVault, "owner");
    const SharingIdentity member = crypto.identity(memberVault, "member");
    const SecureKey collectionKey = SecureKey::random();

    // The grant carries only the sealed key and the signature. Its terms travel in the collection
    // record, and opening succeeds because they repeat the "col", 2 and "view" signed here.
    const Json grant = crypto.grant(owner, member.record(), "col", 2, "view", collectionKey);
    std::vector<std::string> members;
    for (const auto& [name, value] : grant.items())
        members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"sealed_key", "signature"}));
    const SecureKey opened = crypto.openGrant(member, owner.record(), collectionRecord("col", 2, "view", grant));
    EXPECT_TRUE(sameBytes(opened, collectionKey));

    // The owner's own grant, with the permission "owner", opens for the owner.
    const Json own = crypto.grant(owner, owner.record(), "col", 1, "owner", collectionKey);
    const SecureKey reopened = crypto.openGrant(owner, owner.record(), collectionRecord("col", 1, "owner", own));
    EXPECT_TRUE(sameBytes(reopened, collectionKey));
}

TEST_F(SharingCryptoTest, OpenGrantRefusesEveryAlteredOrMisdirectedGrant) {
    const SecureKey ownerVault = keyOf(1);
    const SecureKey memberVault = keyOf(2);
    const SecureKey strangerVault = keyOf(3);
    const SecureKey replacedVault = keyOf(4);
    const SharingIdentity owner = crypto.identity(ownerVault, "owner");
    const SharingIdentity member = crypto.identity(memberVault, "member");
    const SharingIdentity stranger = crypto.identity(strangerVault, "stranger");
    // The member's account after its vault key changed: same user id, other keys.
    const SharingIdentity memberWithNewKey = crypto.identity(replacedVault, "member");
    const SecureKey collectionKey = SecureKey::random();
    const Json grant = crypto.grant(owner, member.record(), "col", 2, "view", collectionKey);
    // A genuine grant with the same member, terms and key; only the signer differs, so nothing but
    // the check against the owner's signing key can refuse it.
    const Json strangerGrant = crypto.grant(stranger, member.record(), "col", 2, "view", collectionKey);

    // Starts from content that would be accepted and replaces one member, then has the owner seal
    // and sign it. The signature therefore holds, and only the checks on the opened content can
    // refuse it.
    const auto content = [&](const char* name, Json value) {
        Json c{{"collection_id", "col"}, {"key_version", 2}, {"user_id", "member"}, {"owner_id", "owner"}};
        c["key"] = collectionKey.read([](auto bytes) { return toBase64(std::span<const unsigned char>(bytes)); })
                       .toStdString();
        // Assigned last so that a case may also replace "key", which was filled in just before.
        c[name] = std::move(value);
        return collectionRecord("col", 2, "view", handMadeGrant(owner, member.record(), "col", 2, "view", c));
    };
    Json tamperedProof = owner.record();
    // The signing key is still the owner's, so the grant's signature would verify; only checking
    // the record's own proof exposes the change.
    tamperedProof["proof"] = stranger.record()["proof"];

    const QString signature = QStringLiteral("Assinatura de compartilhamento inválida.");
    const QString bound = QStringLiteral("Chave vinculada a outro compartilhamento.");
    const QString badKey = QStringLiteral("Chave inválida.");
    // me is a reference, so the identities must outlive the table, while the owner and collection
    // records are copies.
    struct Case {
        const char* name;
        const SharingIdentity& me;
        Json owner;
        Json collection;
        QString message;
    };
    // The first group breaks the signed text or its signer. A stranger opening the grant also gets
    // the signature message, because the text is rebuilt with the opener's user id. The later
    // cases pass the signature and fail on the content: the version must be the number 2, so the
    // text "2" is refused, and the key must have exactly 32 bytes, so 31 and 33 are tried.
    const Case cases[] = {
        {"re-sent with another permission", member, owner.record(), collectionRecord("col", 2, "edit", grant),
         signature},
        {"presented at another key version", member, owner.record(), collectionRecord("col", 3, "view", grant),
         signature},
        {"presented for another collection", member, owner.record(), collectionRecord("other", 2, "view", grant),
         signature},
        {"signed by someone else", member, owner.record(), collectionRecord("col", 2, "view", strangerGrant),
         signature},
        {"owner swapped for another valid identity", member, stranger.record(),
         collectionRecord("col", 2, "view", grant), signature},
        {"opened by another member", stranger, owner.record(), collectionRecord("col", 2, "view", grant), signature},
        {"owner record with a foreign proof", member, tamperedProof, collectionRecord("col", 2, "view", grant),
         "Identidade criptográfica inválida."},
        {"content names another member", member, owner.record(), content("user_id", "stranger"), bound},
        {"content names another owner", member, owner.record(), content("owner_id", "stranger"), bound},
        {"content names another collection", member, owner.record(), content("collection_id", "other"), bound},
        {"content names another version", member, owner.record(), content("key_version", 1), bound},
        {"content version as text", member, owner.record(), content("key_version", "2"), bound},
        {"key of 31 bytes", member, owner.record(), content("key", toBase64(QByteArray(31, 'k')).toStdString()),
         badKey},
        {"key of 33 bytes", member, owner.record(), content("key", toBase64(QByteArray(33, 'k')).toStdString()),
         badKey},
        {"key not Base64", member, owner.record(), content("key", "%%%"), badKey},
        {"no key", member, owner.record(), content("key", nullptr), badKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { (void)crypto.openGrant(c.me, c.owner, c.collection); }), c.message) << c.name;
    // Sealed to the member's keys before they changed: the signature holds, the box does not open.
    EXPECT_THROW((void)crypto.openGrant(memberWithNewKey, owner.record(), collectionRecord("col", 2, "view", grant)),
                 CryptoFailure);
}

TEST_F(SharingCryptoTest, GrantRefusesAnInvalidMemberIdentity) {
    const SecureKey ownerVault = keyOf(1);
    const SharingIdentity owner = crypto.identity(ownerVault, "owner");
    Json member = owner.record();
    member["user_id"] = "someone else"; // the proof no longer matches
    const SecureKey collectionKey = SecureKey::random();
    // The member's record must be verified before a collection key is sealed to it; otherwise the
    // key would go to a box key that nobody has proved to be theirs.
    EXPECT_EQ(messageOf([&] { crypto.grant(owner, member, "col", 1, "view", collectionKey); }),
              "Identidade criptográfica inválida.");
}

TEST_F(SharingCryptoTest, SharedJsonIsBoundToCollectionItemVersionAndRevision) {
    // The labels are spelled out because they are authenticated with the ciphertext: a change in
    // their format would leave data encrypted earlier impossible to decrypt.
    EXPECT_EQ(SharingCrypto::collectionAAD("c", 3), "fv:collection:1:c:3");
    EXPECT_EQ(SharingCrypto::itemAAD("c", "i", 3, 7), "fv:shared-item:1:c:i:3:7");
    const SecureKey key = SecureKey::random();
    const Json data{{"kind", "login"}, {"title", "Banco"}, {"password", "s3nha"}};
    const Json envelope = crypto.encryptJson(data, key, SharingCrypto::itemAAD("c", "i", 3, 7));
    EXPECT_EQ(crypto.decryptJson(envelope, key, SharingCrypto::itemAAD("c", "i", 3, 7)).dump(), data.dump());
    // Each item label differs from the right one in a single part, for example revision 8 where 7
    // was used. The last is a collection label, so data of one kind cannot pass for the other.
    for (const QString& label : {SharingCrypto::itemAAD("d", "i", 3, 7), SharingCrypto::itemAAD("c", "j", 3, 7),
                                 SharingCrypto::itemAAD("c", "i", 4, 7), SharingCrypto::itemAAD("c", "i", 3, 8),
                                 SharingCrypto::collectionAAD("c", 3)})
        EXPECT_THROW((void)crypto.decryptJson(envelope, key, label), CryptoFailure) << label.toStdString();
}

// Fixed vectors, made with libsodium directly and checked with an independent Ed25519/X25519 and
// BLAKE2b implementation, so that any other client can be held to the same bytes.
TEST_F(SharingCryptoTest, MatchesTheFixedIdentityVectors) {
    const Json vectors = readVectors("sharing_identities.json");
    for (const Json& vector : vectors["identities"]) {
        const SecureKey vaultKey = keyFromBase64(vector["vault_key"].get<std::string>());
        const SharingIdentity identity = crypto.identity(vaultKey, qtext(vector["user_id"]));
        EXPECT_EQ(identity.record().dump(), vector["identity"].dump());
        // Computed from the vector's own record and not from the derived identity, so a fault in
        // the derivation does not hide or cause one in the fingerprint.
        EXPECT_EQ(SharingCrypto::fingerprint(vector["identity"]), qtext(vector["fingerprint"]));
    }
}

TEST_F(SharingCryptoTest, MatchesTheFixedGrantVector) {
    const Json vector = readVectors("sharing_grant.json");
    const SecureKey ownerVault = keyFromBase64(vector["owner"]["vault_key"].get<std::string>());
    const SecureKey memberVault = keyFromBase64(vector["member"]["vault_key"].get<std::string>());
    const SharingIdentity owner = crypto.identity(ownerVault, qtext(vector["owner"]["user_id"]));
    const SharingIdentity member = crypto.identity(memberVault, qtext(vector["member"]["user_id"]));
    const Json& collection = vector["collection"];
    // Sealing uses a fresh one-time key, so a grant cannot be reproduced byte for byte. The vector
    // instead fixes the text that is signed and, below, checks that a stored grant opens to the
    // expected key.
    EXPECT_EQ(SharingCrypto::grantMessage(qtext(collection["id"]), collection["key_version"].get<qint64>(),
                                          qtext(vector["member"]["user_id"]), qtext(collection["permission"]),
                                          qtext(collection["sealed_key"])),
              qtext(vector["grant_message"]));
    const SecureKey opened = crypto.openGrant(member, owner.record(), collection);
    const SecureKey expected = keyFromBase64(vector["collection_key"].get<std::string>());
    EXPECT_TRUE(sameBytes(opened, expected));
}
