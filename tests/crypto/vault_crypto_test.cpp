/*
 * Checks the vault's cryptography from the outside: sealing and opening envelopes, the life of a
 * keyring, pairing codes and generated passwords. Most refusal tests start from a value the code
 * itself produced and spoil one part, so the failure can be put down to that part. Failures are
 * held to one of two things: a CryptoFailure where a key, password, label or ciphertext doesn't
 * match, or an exact message where the input breaks a rule of form. In the keyring tests order
 * matters, since createDevice gives a keyring without a password and unlock works only on what
 * changePassword returns.
 */
#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/vault_crypto.h"
#include "fixtures/key_leak_test.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class VaultCryptoTest : public KeyLeakTest {
protected:
    VaultCrypto crypto;
};

QString text(const SecretBytes& bytes) {
    return QString::fromUtf8(bytes.view());
}

// Builds an envelope that is well formed except, perhaps, for its ciphertext size. The nonce has
// its proper 24 bytes, so it can't be what gets refused. The filler was never sealed with a key,
// so a size within the bounds still fails, but later, at authentication.
Json envelopeWithCiphertextBytes(std::size_t size) {
    std::vector<unsigned char> bytes(size, 1);
    std::vector<unsigned char> nonce(24, 2);
    return Json{{"version", 1},
                {"algorithm", "xchacha20poly1305"},
                {"nonce", toBase64(std::span<const unsigned char>(nonce)).toStdString()},
                {"ciphertext", toBase64(std::span<const unsigned char>(bytes)).toStdString()}};
}

} // namespace

TEST_F(VaultCryptoTest, SealsAndOpensUnderTheSameLabelWithMembersInOrder) {
    const SecureKey key = crypto.randomKey();
    const Json envelope = crypto.encrypt("segredo", key, "fv:item:1:u:i:k:1");
    std::vector<std::string> members;
    for (const auto& [name, value] : envelope.items())
        members.push_back(name);
    // The names are compared as a list and not as a set because the order in which the members are
    // written is part of the format.
    EXPECT_EQ(members, (std::vector<std::string>{"version", "algorithm", "nonce", "ciphertext"}));
    EXPECT_EQ(envelope["version"], 1);
    EXPECT_EQ(fromBase64(envelope["nonce"].get<std::string>()).size(), 24u);
    EXPECT_EQ(text(crypto.decrypt(envelope, key, "fv:item:1:u:i:k:1")), "segredo");
    // Sealing the same text twice under one key must draw a new nonce each time. With
    // XChaCha20-Poly1305 a repeated nonce would expose how two plaintexts differ and let tags be
    // forged.
    EXPECT_NE(crypto.encrypt("segredo", key, "x")["nonce"], crypto.encrypt("segredo", key, "x")["nonce"]);
}

TEST_F(VaultCryptoTest, EveryItemLabelComponentBindsTheEnvelope) {
    const SecureKey key = crypto.randomKey();
    const Json envelope = crypto.encrypt("x", key, VaultCrypto::itemAAD("user", "item", "key", 4));
    EXPECT_EQ(VaultCrypto::itemAAD("user", "item", "key", 4), "fv:item:1:user:item:key:4");
    // Each label differs from the sealed one in a single component. If itemAAD dropped a
    // component, the label that changes it would equal the original and open the envelope, and
    // that round would fail.
    for (const QString& label :
         {VaultCrypto::itemAAD("other", "item", "key", 4), VaultCrypto::itemAAD("user", "other", "key", 4),
          VaultCrypto::itemAAD("user", "item", "other", 4), VaultCrypto::itemAAD("user", "item", "key", 5)}) {
        EXPECT_THROW((void)crypto.decrypt(envelope, key, label), CryptoFailure) << label.toStdString();
    }
    // The label is now the right one, so only the key can cause the refusal.
    const SecureKey otherKey = crypto.randomKey();
    EXPECT_THROW((void)crypto.decrypt(envelope, otherKey, VaultCrypto::itemAAD("user", "item", "key", 4)),
                 CryptoFailure);
    Json altered = envelope;
    std::string sealed = altered["ciphertext"].get<std::string>();
    // Swapping one Base64 letter for another keeps the text decodable and its length unchanged, so
    // the failure comes from authentication and not from parsing. The choice between 'A' and 'B'
    // makes sure that the character really changes.
    sealed[0] = sealed[0] == 'A' ? 'B' : 'A';
    altered["ciphertext"] = sealed;
    EXPECT_THROW((void)crypto.decrypt(altered, key, VaultCrypto::itemAAD("user", "item", "key", 4)), CryptoFailure);
}

TEST_F(VaultCryptoTest, CiphertextSizeBounds) {
    const SecureKey key = crypto.randomKey();
    const QString envelopeInvalid = QStringLiteral("Envelope inválido.");
    // 15 bytes cannot even hold the tag; 16 and 1 MiB pass the bounds and reach authentication.
    EXPECT_EQ(messageOf([&] { (void)crypto.decrypt(envelopeWithCiphertextBytes(15), key, "l"); }), envelopeInvalid);
    // Only the exception type is checked for the two sizes inside the bounds. The sizes just
    // outside, 15 and 1048577, are held to the envelope message.
    EXPECT_THROW((void)crypto.decrypt(envelopeWithCiphertextBytes(16), key, "l"), CryptoFailure);
    EXPECT_THROW((void)crypto.decrypt(envelopeWithCiphertextBytes(1048576), key, "l"), CryptoFailure);
    EXPECT_EQ(messageOf([&] { (void)crypto.decrypt(envelopeWithCiphertextBytes(1048577), key, "l"); }),
              envelopeInvalid);
    // An empty plaintext seals to exactly 16 bytes and opens.
    EXPECT_EQ(crypto.decrypt(crypto.encrypt("", key, "l"), key, "l").size(), 0u);
    // The largest plaintext whose ciphertext is exactly 1 MiB opens.
    const QByteArray largest(1048576 - 16, 'z');
    // 1048560 bytes of plaintext plus the 16-byte tag make 1048576, the upper bound itself. One
    // more byte of plaintext would seal to the 1048577 refused above.
    EXPECT_EQ(crypto.decrypt(crypto.encrypt(largest, key, "l"), key, "l").size(), largest.size());
}

TEST_F(VaultCryptoTest, MalformedEnvelopesAreRefusedWithTheirMessages) {
    const SecureKey key = crypto.randomKey();
    // The cases below are copies of this valid envelope with one member spoiled, apart from the
    // version 2 case, which spoils two, and the one that isn't an object.
    const Json good = crypto.encrypt("x", key, "l");
    struct Case {
        const char* name;
        Json envelope;
        QString message;
    };
    Json version2 = good;
    version2["version"] = 2;
    version2["nonce"] = "not base64 at all!"; // never decoded: the version is checked first
    Json versionText = good;
    // The right number in the wrong JSON type: text "1" must not be taken for 1.
    versionText["version"] = "1";
    Json algorithm = good;
    algorithm["algorithm"] = "XCHACHA20POLY1305";
    Json shortNonce = good;
    // Valid Base64 that decodes to one byte less than the 24 needed, so the length check is what
    // refuses it.
    shortNonce["nonce"] = toBase64(QByteArray(23, 'n')).toStdString();
    Json numericNonce = good;
    numericNonce["nonce"] = 5;
    Json badBase64 = good;
    // Four characters is a proper Base64 length, but '@' is outside the alphabet. Version,
    // algorithm and nonce are still good, so decrypt gets as far as decoding the ciphertext.
    badBase64["ciphertext"] = "@@@@";
    const Case cases[] = {
        {"version 2", version2, "Versão criptográfica inválida."},
        {"version as text", versionText, "Versão criptográfica inválida."},
        {"algorithm case", algorithm, "Versão criptográfica inválida."},
        {"not an object", Json::array(), "Versão criptográfica inválida."},
        {"nonce 23 bytes", shortNonce, "Envelope inválido."},
        {"nonce not text", numericNonce, "Envelope inválido."},
        {"ciphertext not Base64", badBase64, "Base64 inválido."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { (void)crypto.decrypt(c.envelope, key, "l"); }), c.message) << c.name;
}

TEST_F(VaultCryptoTest, CreateDeviceRecoverAndChangePasswordRoundTrip) {
    auto vault = crypto.createDevice("user-1");
    const Json& ring = vault.keyring;
    std::vector<std::string> members;
    for (const auto& [name, value] : ring.items())
        members.push_back(name);
    // A new keyring can be opened only with the recovery key: it has no kdf, salt or wrapped
    // member until a password is set.
    EXPECT_EQ(members, (std::vector<std::string>{"version", "key_id", "recovery"}));
    EXPECT_EQ(ring["version"], 2);
    // The pattern is that of a random UUID in lower case: the third group starts with the version
    // digit 4 and the fourth with a variant digit, 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(ring["key_id"].get<std::string>()))
                    .hasMatch());
    // 44 characters is the Base64 length of 32 bytes: eleven groups of four, the last one padded.
    EXPECT_EQ(vault.recoveryKeyText.size(), 44);

    // read lends a key's bytes to a callback, so the calls are nested to have both keys at hand at
    // once. std::equal takes its length from the first key alone, so the two must be equally long.
    const auto sameBytes = [](const SecureKey& a, const SecureKey& b) {
        return a.read(
            [&](auto x) { return b.read([&](auto y) { return std::equal(x.begin(), x.end(), y.begin()); }); });
    };
    {
        // White space anywhere is accepted: around it, and between the groups it is printed in.
        QString grouped;
        // The 44 characters give eleven groups, at 0, 4 and so on up to 40. The sixth, at 20, is
        // followed by a line break and the others by a space, as when the key is copied from two
        // printed lines.
        for (qsizetype at = 0; at < vault.recoveryKeyText.size(); at += 4)
            grouped += vault.recoveryKeyText.mid(at, 4) + (at == 20 ? "\n" : " ");
        for (const QString& typed : {"  " + vault.recoveryKeyText + "\n", grouped})
            EXPECT_TRUE(sameBytes(crypto.recover(typed, "user-1", ring), vault.vaultKey)) << typed.toStdString();
    }
    // The recovery key and keyring are the right ones and only the account differs, so a keyring
    // moved to another account doesn't open.
    EXPECT_THROW((void)crypto.recover(vault.recoveryKeyText, "user-2", ring), CryptoFailure);

    // No old password is asked for. The caller proves access by holding the open vault key, which
    // is wrapped again under the new password.
    const Json v1 = crypto.changePassword("correct horse battery", "user-1", ring, vault.vaultKey);
    members.clear();
    for (const auto& [name, value] : v1.items())
        members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"version", "key_id", "kdf", "salt", "wrapped", "recovery"}));
    // Comparing the dumped text fixes the member order as well as the values. The memory is in
    // bytes: 64 × 1024 × 1024 = 67108864, or 64 MiB.
    EXPECT_EQ(v1["kdf"].dump(), R"({"algorithm":"argon2id13","ops":3,"memory":67108864})");
    EXPECT_EQ(v1["key_id"], ring["key_id"]);
    // The recovery part is carried over as it was, so a recovery key written down earlier still
    // works after the password changes.
    EXPECT_EQ(v1["recovery"], ring["recovery"]);
    {
        const SecureKey unlocked = crypto.unlock("correct horse battery", "user-1", v1);
        EXPECT_TRUE(sameBytes(unlocked, vault.vaultKey));
        const SecureKey recovered = crypto.recover(vault.recoveryKeyText, "user-1", v1);
        EXPECT_TRUE(sameBytes(recovered, vault.vaultKey));
    }
    EXPECT_THROW((void)crypto.unlock("wrong horse battery", "user-1", v1), CryptoFailure);
    {
        // The derivation settings are read by name, not by position.
        Json reordered = v1;
        reordered["kdf"] = Json{{"memory", 67108864}, {"ops", 3}, {"algorithm", "argon2id13"}};
        const SecureKey unlocked = crypto.unlock("correct horse battery", "user-1", reordered);
        EXPECT_TRUE(sameBytes(unlocked, vault.vaultKey));
    }

    // A second change draws a new salt and still opens with the new password.
    const Json again = crypto.changePassword("another long password", "user-1", v1, vault.vaultKey);
    EXPECT_NE(again["salt"], v1["salt"]);
    const SecureKey unlocked = crypto.unlock("another long password", "user-1", again);
    EXPECT_TRUE(sameBytes(unlocked, vault.vaultKey));
}

TEST_F(VaultCryptoTest, KeyringAndPasswordRulesGiveTheirMessages) {
    auto vault = crypto.createDevice("u");
    // Fourteen characters is the shortest password allowed, so this call also shows that the lower
    // limit itself is accepted.
    const Json v1 = crypto.changePassword(QString(14, u'a'), "u", vault.keyring, vault.vaultKey);
    Json ops2 = v1;
    ops2["kdf"]["ops"] = 2;
    Json extraKdf = v1;
    extraKdf["kdf"]["parallelism"] = 1;
    Json shortSalt = v1;
    shortSalt["salt"] = toBase64(QByteArray(15, 's')).toStdString();
    Json version3 = vault.keyring;
    version3["version"] = 3;
    const QString derivation = QStringLiteral("Parâmetros de derivação inválidos.");
    const QString lengthRule = QStringLiteral("Use entre 14 e 256 caracteres na senha do cofre.");
    const QString recoveryRule = QStringLiteral("Chave de recuperação inválida.");
    const QString vaultKeyRule = QStringLiteral("Chave do cofre inválida.");
    // A default-constructed key holds no key material, and changePassword has to refuse it rather
    // than wrap it.
    const SecureKey none;
    struct Case {
        const char* name;
        // The calls are stored and run later inside messageOf, which needs to catch what they
        // throw. They capture by reference, so the keyrings and the vault must outlive the loop.
        std::function<void()> call;
        QString message;
    };
    // The unlock cases use the one-character password "x" and still expect the message about the
    // keyring, not the one about password length. The changePassword cases that expect the vault
    // key message use a valid 14-character password, so the length rule can't hide it.
    const Case cases[] = {
        {"unlock version 2", [&] { (void)crypto.unlock("x", "u", vault.keyring); }, derivation},
        {"unlock ops 2", [&] { (void)crypto.unlock("x", "u", ops2); }, derivation},
        {"unlock kdf extra member", [&] { (void)crypto.unlock("x", "u", extraKdf); }, derivation},
        {"unlock salt 15", [&] { (void)crypto.unlock("x", "u", shortSalt); }, QStringLiteral("Salt inválido.")},
        {"recover 31 bytes", [&] { (void)crypto.recover(toBase64(QByteArray(31, 'r')), "u", v1); }, recoveryRule},
        {"recover not Base64", [&] { (void)crypto.recover("???", "u", v1); }, recoveryRule},
        {"password 13", [&] { crypto.changePassword(QString(13, u'a'), "u", v1, vault.vaultKey); }, lengthRule},
        {"password 257", [&] { crypto.changePassword(QString(257, u'a'), "u", v1, vault.vaultKey); }, lengthRule},
        {"keyring version 3", [&] { crypto.changePassword(QString(14, u'a'), "u", version3, vault.vaultKey); },
         vaultKeyRule},
        {"no vault key", [&] { crypto.changePassword(QString(14, u'a'), "u", v1, none); }, vaultKeyRule},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.call), c.message) << c.name;
}

TEST_F(VaultCryptoTest, PairingCodeAndGeneratedPasswordFormats) {
    // BLAKE2b-256 of "fv:pair:1:" + request id + ":" + public key, first eight bytes. The last two
    // share the request id: a server listing another key under the same id gets another code.
    struct Vector {
        const char* requestId;
        const char* publicKey;
        const char* code;
    };
    const Vector vectors[] = {
        {"request-1", "cHVibGlj", "D3D3-DB12-1C80-9678"},
        {"3c2b1a09-8f7e-4d6c-9b5a-4f3e2d1c0b0a", "cHVibGlj", "78DF-ADFD-3D2D-0AE0"},
        {"3c2b1a09-8f7e-4d6c-9b5a-4f3e2d1c0b0a", "b3RoZXI=", "10DD-080D-0B66-26FF"},
    };
    const QRegularExpression format("^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$");
    for (const Vector& v : vectors) {
        // The public key is the first argument, although the request id comes first in the hashed
        // text. Both are strings, so the compiler wouldn't notice a swap. Eight bytes print as
        // sixteen hex digits in four groups.
        const QString code = VaultCrypto::pairingCode(v.publicKey, v.requestId);
        EXPECT_TRUE(format.match(code).hasMatch()) << code.toStdString();
        EXPECT_EQ(code, v.code) << v.requestId << " " << v.publicKey;
    }
    EXPECT_NE(VaultCrypto::pairingCode("cHVibGlj", "request-1"), VaultCrypto::pairingCode("cHVibGlj", "request-2"));

    // The class leaves out I, O, l, 0 and 1, which are easily mistaken for one another when a
    // password is copied by hand.
    const QRegularExpression alphabet("^[ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%&*+\\-=?]{24}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString password = crypto.generate();
        EXPECT_TRUE(alphabet.match(password).hasMatch()) << password.toStdString();
        seen.insert(password);
    }
    // The set keeps equal passwords once, so a size of 200 means that no two were the same.
    EXPECT_EQ(seen.size(), 200);
}
