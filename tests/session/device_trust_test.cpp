// Trusting a device against a scripted server: the device signs the server's nonce with the trust
// key of the vault key it holds, registering that key first only when the vault has none.

#include "crypto/base64.h"
#include "crypto/trust_key.h"
#include "fixtures/qt_printers.h"
#include "fixtures/scripted_server.h"
#include "session/device_fixture.h"
#include "session/scripted_server_test.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// The same id goes into the new vault, the trust key, the accepted session and the message the
// server verifies; if one of them differed, the signature would not match.
const QString kUserId = QStringLiteral("5b1f0a3c-2d4e-4f60-8a7b-9c0d1e2f3a4b");
const std::string kNonce = "q83vASNFZ4mrze8BI0VniavN7wEjRWeJq83vASNFZ4k=";

// The sizes are checked first because libsodium takes bare pointers and reads a fixed number of
// bytes from the key and the signature. It returns 0 for a valid signature, hence the comparison;
// a key or signature of the wrong length gives false without the call.
bool verifies(const std::string& publicKey, const std::string& signature, const std::string& message) {
    const SecretBytes key = fromBase64(publicKey);
    const SecretBytes sig = fromBase64(signature);
    return key.size() == crypto_sign_PUBLICKEYBYTES && sig.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

// A vault on a server that holds the given trust key (none: a vault made before trust keys) and
// trusts a session only for a signature of its nonce by the key it holds.
class TrustingServer {
public:
    // The handler captures this, so the object has to stay where it was built for as long as the
    // server answers.
    TrustingServer(const TestServer& tlsOf, Json keyring, std::optional<std::string> trustKey)
        : m_keyring(std::move(keyring))
        , m_trustKey(std::move(trustKey))
        , m_server(tlsOf, [this](const ScriptedServer::Request& request) { return answer(request); }) {}

    QString baseUrl() const { return m_server.baseUrl(); }
    // Lists the requests in the order recorded, repeats included, so comparing it with the
    // expected list also catches an extra or misplaced call.
    QStringList targets() const {
        QStringList found;
        for (const auto& request : m_server.requests())
            found << QString::fromLatin1(request.target);
        return found;
    }
    const std::optional<std::string>& trustKey() const { return m_trustKey; }

private:
    ScriptedServer::Answer answer(const ScriptedServer::Request& request) {
        const auto json = [](int status, const Json& body) {
            return ScriptedServer::reply(status, QByteArray::fromStdString(body.dump()));
        };
        const QByteArray& target = request.target;
        // Matching on the end of the target leaves out the /api/v1 prefix. The order of the checks
        // is free, as "/auth/trust/challenge" does not end with "/auth/trust". A vault without a
        // trust key answers null in that field.
        if (target.endsWith("/vault/keys"))
            return json(200, {{"keyring", m_keyring},
                              {"credential_revision", 1},
                              {"trust_key", m_trustKey ? Json(*m_trustKey) : Json()}});
        if (target.endsWith("/vault/trust-key")) {
            // A second registration is refused and leaves the stored key as it was, so a key once
            // set cannot be replaced.
            if (m_trustKey) return json(409, {{"error", {{"message", "já registrada"}}}});
            m_trustKey = Json::parse(request.body.toStdString())["trust_key"].get<std::string>();
            return json(201, Json::object());
        }
        if (target.endsWith("/auth/trust/challenge")) return json(200, {{"nonce", kNonce}});
        if (target.endsWith("/auth/trust")) {
            const Json proof = Json::parse(request.body.toStdString());
            // The signature covers the text fv:trust:1:<user id>:<nonce>, with the nonce in its
            // base64 form as sent, not its decoded bytes.
            const std::string message = "fv:trust:1:" + kUserId.toStdString() + ":" + kNonce;
            // A field missing from the proof reads as an empty string, which fails the comparison
            // or the size check and ends in the 403 below.
            if (m_trustKey && proof.value("nonce", "") == kNonce &&
                verifies(*m_trustKey, proof.value("signature", ""), message))
                return json(200, {{"token", "sessao do aparelho"}});
            return json(403, {{"error", {{"message", "recusado"}}}});
        }
        return json(404, {{"error", {{"message", "?"}}}});
    }

    Json m_keyring;
    std::optional<std::string> m_trustKey;
    // Declared last so that it is built after the keyring and trust key its handler reads, and
    // destroyed before them.
    ScriptedServer m_server;
};

class DeviceTrustTest : public ScriptedServerTest {};

TEST_F(DeviceTrustTest, TheDeviceProvesTheVaultKeyAndRegistersItsTrustKeyOnlyWhereThereIsNone) {
    struct Case {
        const char* what;
        bool registered;
        QStringList targets;
    };
    const QStringList proof{"/api/v1/auth/trust/challenge", "/api/v1/auth/trust"};
    // Both cases end with the same challenge and proof; the older vault has just one more call,
    // the registration, which must come before the proof because the server verifies against the
    // registered key.
    const Case cases[] = {
        {"a vault made with its trust key", true, QStringList{"/api/v1/vault/keys"} + proof},
        {"a vault made before trust keys", false, QStringList{"/api/v1/vault/keys", "/api/v1/vault/trust-key"} + proof},
    };
    for (const Case& c : cases) {
        VaultCrypto::NewVault vault = crypto.createDevice(kUserId);
        // Derived here because the vault key is moved into the session a few lines below. It is
        // the value expected on the server in both cases, whether it was there from the start or
        // registered by the device.
        const std::string trustKey = TrustKey(vault.vaultKey, kUserId).publicKeyText().toStdString();
        TrustingServer server(*tls, vault.keyring, c.registered ? std::optional(trustKey) : std::nullopt);
        Device device(crypto, server.baseUrl(), tls->caFile());
        // These three calls put the session in the state a sign-in and unlock would leave, without
        // needing endpoints the scripted server does not answer.
        device.session->acceptSession(QStringLiteral("sessao"), kUserId);
        device.session->acceptKeyring(vault.keyring);
        device.session->openVault(std::move(vault.vaultKey));

        runTask(device.session->saveDevice());
        EXPECT_EQ(server.targets(), c.targets) << c.what;
        EXPECT_EQ(server.trustKey().value_or(""), trustKey) << c.what;
        // The token given at the start was "sessao", so finding the other one shows that the reply
        // to the proof replaced it, both in memory and, below, in the keychain.
        EXPECT_EQ(device.state().token, QStringLiteral("sessao do aparelho")) << c.what;
        ASSERT_TRUE(device.savedRecord()) << c.what;
        EXPECT_EQ((*device.savedRecord())["token"], "sessao do aparelho") << c.what;
    }
}

} // namespace
