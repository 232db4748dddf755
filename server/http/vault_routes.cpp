#include "http/routes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/item_writes.h"
#include "http/sealed_formats.h"
#include "http/session_guard.h"
#include "storage/keyring_store.h"

namespace {

const char* const kNoVault = "Este cofre ainda não foi criado.";

constexpr std::size_t kTrustKeyBytes = 32;

void readKeys(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto keyring = KeyringStore(connection).find(session.accountId);
        if (!keyring) return Json{{"keyring", nullptr}, {"credential_revision", 0}, {"trust_key", nullptr}};
        return Json{{"keyring", Json::parse(keyring->json)},
                    {"credential_revision", keyring->credentialRevision},
                    {"trust_key", keyring->trustKey ? Json(*keyring->trustKey) : Json()}};
    }));
}

// The body is the keyring with the vault's trust key beside its members; only the keyring is kept
// as the keyring.
void initializeVault(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    Json keyring = requestObject(request);
    context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto trustKey = base64Field(keyring, "trust_key", kTrustKeyBytes, kTrustKeyBytes);
        keyring.erase("trust_key");
        if (!isKeyring(keyring)) throw ApiError(400, "Chaveiro do cofre inválido.");
        if (!KeyringStore(connection).initialize(session.accountId, dumpJson(keyring), keyring["key_id"], trustKey))
            throw ApiError(409, "Este cofre já foi criado.");
    });
    sendJson(response, 201, {{"credential_revision", 1}});
}

// A vault made before trust keys existed gets one from the first signed-in device that asks
// (trust on first use); once registered it is never replaced.
void registerTrustKey(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    allowOnly(body, {"trust_key"});
    const auto trustKey = base64Field(body, "trust_key", kTrustKeyBytes, kTrustKeyBytes);
    context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        KeyringStore keyrings(connection);
        if (!keyrings.find(session.accountId)) throw ApiError(409, kNoVault);
        if (!keyrings.registerTrustKey(session.accountId, trustKey))
            throw ApiError(409, "A chave de confiança deste cofre já foi registrada.");
    });
    sendJson(response, 201, Json::object());
}

// Replaces the keyring after a vault password change, only from the credential revision the
// device read; a retry of an applied change (same "operation_id" and keyring) answers as before.
void changeVaultPassword(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto revision = context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now(), SessionReach::TrustedDevice);
        allowOnly(body, {"keyring", "expected_revision", "operation_id"});
        const auto expected = integerField(body, "expected_revision");
        const auto operationId = identifierField(body, "operation_id");
        if (!body.contains("keyring") || !isKeyring(body["keyring"])) rejectField("keyring");
        const auto& keyring = body["keyring"];
        const auto keyringText = dumpJson(keyring);

        KeyringStore keyrings(connection);
        const auto current = keyrings.find(session.accountId);
        if (!current) throw ApiError(409, kNoVault);
        if (current->lastOperationId == operationId && current->json == keyringText) return current->credentialRevision;
        if (keyring["key_id"] != current->keyId) throw ApiError(409, refusals::kKeyChanged);
        // A password change only wraps the vault key anew: the recovery copy and its keyring
        // version stay exactly as stored, so no trusted session can swap the recovery key.
        const Json stored = Json::parse(current->json);
        if (keyring["version"] != 1 || dumpJson(keyring["recovery"]) != dumpJson(stored["recovery"]))
            rejectField("keyring");
        if (expected != current->credentialRevision)
            throw ApiError(409, "A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente.");
        keyrings.replace(session.accountId, keyringText, current->credentialRevision + 1, operationId);
        return current->credentialRevision + 1;
    });
    sendJson(response, 200, {{"credential_revision", revision}});
}

void createItem(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    writeItem(context, request, response, std::nullopt);
}

void replaceItem(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    writeItem(context, request, response, pathIdentifier(request));
}

} // namespace

void addVaultRoutes(httplib::Server& server, ServerContext& context) {
    const auto route = [&context](RouteHandler handler) { return bindRoute(context, handler); };
    server.Get(kApiPrefix + "/vault/keys", route(readKeys));
    server.Post(kApiPrefix + "/vault/initialize", route(initializeVault));
    server.Post(kApiPrefix + "/vault/trust-key", route(registerTrustKey));
    server.Put(kApiPrefix + "/vault/password", route(changeVaultPassword));
    server.Post(kApiPrefix + "/vault/items", route(createItem));
    server.Post(kApiPrefix + "/vault/items/batch", route(writeItemBatch));
    server.Put(kApiPrefix + "/vault/items/([^/]+)", route(replaceItem));
}
