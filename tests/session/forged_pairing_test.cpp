// A server that forges what a new device receives: a request id of its own choosing, a sealed key
// the device did not ask for, a payload for another keyring, or a key of the server's own choosing
// with every id right. The device refuses each, keeps no key and saves none.

#include "crypto/base64.h"
#include "crypto/vault_key_payload.h"
#include "fixtures/qt_printers.h"
#include "fixtures/scripted_server.h"
#include "session/device_fixture.h"
#include "session/scripted_server_test.h"

#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kUserId = QStringLiteral("5b1f0a3c-2d4e-4f60-8a7b-9c0d1e2f3a4b");
const QString kServersRequestId = QStringLiteral("3c2b1a09-8f7e-4d6c-9b5a-4f3e2d1c0b0a");
const QString kItemId = QStringLiteral("6e5d4c3b-2a19-4807-b6f5-e4d3c2b1a090");

// What the forger seals, given the public key the device registered.
using Forgery = std::function<QString(const QString& publicKey, const QString& requestId, const QString& keyId,
                                      const SecureKey& vaultKey)>;

// A server for one account whose vault holds one item, which answers the device's pairing or
// sign-in approval with the forged sealed key.
class ForgingServer {
public:
    ForgingServer(const TestServer& tlsOf, const VaultCrypto& crypto, Forgery forgery)
        : m_vault(crypto.createDevice(kUserId))
        , m_forgery(std::move(forgery))
        , m_server(tlsOf, [this](const ScriptedServer::Request& request) { return answer(request); }) {
        const QString keyId = jsonText(m_vault.keyring, "key_id");
        const QByteArray record = R"({"schema":2,"kind":"login","title":"Correio"})";
        m_item = {
            {"item_id", kItemId.toStdString()},
            {"revision", 1},
            {"key_id", keyId.toStdString()},
            {"envelope", crypto.encrypt(record, m_vault.vaultKey, VaultCrypto::itemAAD(kUserId, kItemId, keyId, 1))},
            {"deleted", false}};
    }

    QString baseUrl() const { return m_server.baseUrl(); }
    const Json& keyring() const { return m_vault.keyring; }
    // The public key and id of the device's request, once it registered one.
    QString publicKey;
    QString requestId;
    // Answers the start of a request with this id instead of the one the device sent.
    std::optional<QString> answeredId;
    bool requested(const QByteArray& pathPart) const {
        for (const auto& request : m_server.requests())
            if (request.target.contains(pathPart)) return true;
        return false;
    }

private:
    ScriptedServer::Answer answer(const ScriptedServer::Request& request) {
        const auto json = [](const Json& body) {
            return ScriptedServer::reply(200, QByteArray::fromStdString(body.dump()));
        };
        const QByteArray& target = request.target;
        if (target.endsWith("/pairings") || target.endsWith("/auth/approvals/start")) {
            const Json body = Json::parse(request.body.toStdString());
            publicKey = QString::fromStdString(body["public_key"].get<std::string>());
            requestId = QString::fromStdString(body["id"].get<std::string>());
            return json({{"id", answeredId.value_or(requestId).toStdString()}, {"secret", "segredo"}});
        }
        if (target.contains("/pairings/" + requestId.toLatin1()) && request.method == "GET")
            return json({{"ready", true}, {"sealed_key", sealed()}});
        if (target.endsWith("/auth/approvals/receive"))
            return json({{"ready", true},
                         {"token", "sessao"},
                         {"user", {{"id", kUserId.toStdString()}}},
                         {"sealed_key", sealed()}});
        if (target.endsWith("/vault/keys")) return json({{"keyring", m_vault.keyring}, {"credential_revision", 1}});
        if (target.endsWith("/auth/trust")) return json({{"token", "sessao do aparelho"}});
        if (target.contains("/sync/changes"))
            return json({{"changes", Json::array({m_item})}, {"cursor", 1}, {"has_more", false}});
        return json(Json::object());
    }

    std::string sealed() const {
        return m_forgery(publicKey, requestId, jsonText(m_vault.keyring, "key_id"), m_vault.vaultKey).toStdString();
    }

    VaultCrypto::NewVault m_vault;
    Forgery m_forgery;
    Json m_item;
    ScriptedServer m_server;
};

class ForgedPairingTest : public ScriptedServerTest {};

// Starts the device's request as its button does: a sign-in approval from the sign-in form, or a
// pairing once signed in with the server's keyring. The operation given back also checks it.
VaultSession::Operation startRequest(VaultSession& session, const ForgingServer& server, bool signIn) {
    if (signIn) {
        session.setEmailField(QStringLiteral("ana@example.com"));
        return [&session] { return session.loginByDevice(); };
    }
    session.acceptSession(QStringLiteral("sessao"), kUserId);
    session.acceptKeyring(server.keyring());
    return [&session] { return session.startPairing(); };
}

TEST_F(ForgedPairingTest, ASealedKeyTheDeviceDidNotAskForIsRefused) {
    struct Case {
        const char* what;
        Forgery forgery;
        QString pairingMessage;
        QString signInMessage;
    };
    const Case cases[] = {
        {"sealed to another public key",
         [](const QString&, const QString& requestId, const QString& keyId, const SecureKey& vaultKey) {
             return sealVaultKeyPayload(BoxKeyPair::generate().publicKeyText(), kUserId, requestId, keyId, vaultKey);
         },
         "Não foi possível abrir o cofre. Confira a chave de acesso.",
         "Não foi possível abrir o cofre. Confira a chave de acesso."},
        {"another keyring's key id",
         [](const QString& publicKey, const QString& requestId, const QString&, const SecureKey& vaultKey) {
             return sealVaultKeyPayload(publicKey, kUserId, requestId,
                                        QStringLiteral("00000000-0000-4000-8000-000000000000"), vaultKey);
         },
         "Autorização de aparelho inválida.", "Autorização inválida."},
        {"the server's own key, every id right",
         [](const QString& publicKey, const QString& requestId, const QString& keyId, const SecureKey&) {
             return sealVaultKeyPayload(publicKey, kUserId, requestId, keyId, SecureKey::random());
         },
         "A chave recebida não corresponde ao cofre.", "A chave recebida não corresponde ao cofre."},
    };
    for (const Case& c : cases) {
        for (const bool signIn : {false, true}) {
            const std::string what = std::string(c.what) + (signIn ? ", sign-in approval" : ", pairing");
            ForgingServer server(*tls, crypto, c.forgery);
            Device device(crypto, server.baseUrl(), tls->caFile());
            VaultSession& session = *device.session;
            const VaultSession::Operation start = startRequest(session, server, signIn);
            runTask(session.run(start));
            ASSERT_FALSE(server.publicKey.isEmpty()) << what << ": " << device.state().message.toStdString();

            const int keysBefore = SecureKey::liveCount();
            VaultSession::Operation check = signIn ? start : [&session] { return session.receivePairing(); };
            runTask(session.run(check));
            EXPECT_EQ(device.state().message, signIn ? c.signInMessage : c.pairingMessage) << what;
            EXPECT_FALSE(device.state().hasVaultKey()) << what;
            EXPECT_LE(SecureKey::liveCount(), keysBefore) << what << ": the received key is released";
            if (const auto saved = device.savedRecord()) {
                EXPECT_TRUE((*saved)["root"].is_null()) << what;
            }
            EXPECT_FALSE(server.requested("/consume")) << what << ": the pairing stays open";
        }
    }
}

// A server that could choose the request id could search for an id and a key of its own whose
// code matches the one the new device shows: an answer with any id but the device's own is refused.
TEST_F(ForgedPairingTest, ARequestIdOfTheServersChoosingIsRefused) {
    const Forgery honest = [](const QString& publicKey, const QString& requestId, const QString& keyId,
                              const SecureKey& vaultKey) {
        return sealVaultKeyPayload(publicKey, kUserId, requestId, keyId, vaultKey);
    };
    for (const bool signIn : {false, true}) {
        const char* what = signIn ? "sign-in approval" : "pairing";
        ForgingServer server(*tls, crypto, honest);
        server.answeredId = kServersRequestId;
        Device device(crypto, server.baseUrl(), tls->caFile());
        const VaultSession::Operation start = startRequest(*device.session, server, signIn);
        runTask(device.session->run(start));
        EXPECT_EQ(device.state().message, "Resposta inválida do servidor.") << what;
        EXPECT_NE(server.requestId, kServersRequestId) << what;
        EXPECT_TRUE(QUuid::fromString(server.requestId).version() == QUuid::Random &&
                    server.requestId == server.requestId.toLower())
            << what << ": the device sent a random UUID of its own, " << server.requestId.toStdString();
        EXPECT_FALSE(device.state().approvalRequest) << what;
        EXPECT_FALSE(device.state().pairingId) << what;
        EXPECT_TRUE(device.state().approvalKeyPair.isNull() && device.state().pairingKeyPair.isNull()) << what;
    }
}

} // namespace
