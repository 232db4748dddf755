// The vault key handed from one device to another: it opens only with the request's key pair, and
// its key is given out only when the payload names the account, request and keyring expected.

#include "crypto/base64.h"
#include "crypto/vault_key_payload.h"
#include "fixtures/key_leak_test.h"

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("7d0c3f7e-8a4b-4c52-9a57-0b8a4a0c9a11");
const QString kRequest = QStringLiteral("2f1c9a8e-3b7d-4e61-8c2a-5d9e0f1a2b3c");
const QString kKeyId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
// take receives this text from its caller and reports it for a wrong account, request or keyring.
// The message for an unusable key is not passed in.
const QString kMismatch = QStringLiteral("Autorização inválida.");

// A payload sealed to pair as a forger would write it, member by member.
std::string sealedPayload(const BoxKeyPair& pair, const Json& payload) {
    // sealVaultKeyPayload is bypassed so that a payload can hold any JSON, even one that the real
    // sender would never write. Sealing needs only the public key, so a payload that opens says
    // nothing about who wrote it, and its contents must be checked.
    const std::string text = payload.dump();
    // The span only points into text, which has to stay alive until the bytes are sealed.
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return toBase64(std::span<const unsigned char>(sealToPublicKey(bytes, pair.publicKey()))).toStdString();
}

using VaultKeyPayloadTest = KeyLeakTest;

TEST_F(VaultKeyPayloadTest, TheRequestingDeviceGetsTheSameKey) {
    const BoxKeyPair pair = BoxKeyPair::generate();
    const SecureKey vaultKey = SecureKey::random();
    // The sending side has just the public key as text. The private half stays in pair, with the
    // device that asked.
    const QString sealed = sealVaultKeyPayload(pair.publicKeyText(), kUser, kRequest, kKeyId, vaultKey);

    // Receiving takes two steps: open decrypts the payload with the key pair, and take hands out
    // the key once the names match.
    ReceivedVaultKey received = ReceivedVaultKey::open(pair, sealed.toStdString());
    const SecureKey key = received.take(kUser, kRequest, Json(kKeyId.toStdString()), kMismatch);
    EXPECT_TRUE(key.read(
        [&](auto a) { return vaultKey.read([&](auto b) { return std::equal(a.begin(), a.end(), b.begin()); }); }));

    EXPECT_THROW((void)ReceivedVaultKey::open(BoxKeyPair::generate(), sealed.toStdString()), CryptoFailure)
        << "another key pair opens nothing";
}

TEST_F(VaultKeyPayloadTest, APayloadNamingAnythingElseOrWithoutA32ByteKeyGivesNoKey) {
    // The same pair seals and opens throughout, so no refusal below comes from decryption.
    const BoxKeyPair pair = BoxKeyPair::generate();
    const std::string root32 = toBase64(QByteArray(32, 'k')).toStdString();
    const Json fine{{"uid", kUser.toStdString()},
                    {"request_id", kRequest.toStdString()},
                    {"key_id", kKeyId.toStdString()},
                    {"root", root32}};
    struct Case {
        const char* member;
        Json value;
        QString message;
    };
    // Each case replaces one member of a payload that is otherwise right. A null key_id must not
    // pass for the expected one, and a 31-byte root is valid Base64 but one byte short.
    const Case cases[] = {
        {"uid", "00000000-0000-4000-8000-000000000001", kMismatch},
        {"request_id", "00000000-0000-4000-8000-000000000002", kMismatch},
        {"key_id", "00000000-0000-4000-8000-000000000003", kMismatch},
        {"key_id", nullptr, kMismatch},
        {"root", toBase64(QByteArray(31, 'k')).toStdString(), "Chave inválida."},
        {"root", "não é Base64", "Chave inválida."},
        {"root", nullptr, "Chave inválida."},
    };
    for (const Case& c : cases) {
        Json payload = fine;
        payload[c.member] = c.value;
        // open stands outside messageOf because it has to succeed here: a bad member is reported
        // only by take. An exception from open would fail the test.
        ReceivedVaultKey received = ReceivedVaultKey::open(pair, sealedPayload(pair, payload));
        EXPECT_EQ(messageOf([&] { (void)received.take(kUser, kRequest, Json(kKeyId.toStdString()), kMismatch); }),
                  c.message)
            << c.member << " = " << c.value.dump();
    }
    // An array decrypts correctly but has no members to read, so open itself refuses it, with a
    // MessageFailure and not the CryptoFailure of a wrong key pair.
    EXPECT_THROW((void)ReceivedVaultKey::open(pair, sealedPayload(pair, Json::array())), MessageFailure);
}

} // namespace
