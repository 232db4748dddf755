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

void readKeys(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        const auto keyring = KeyringStore(connection).find(session.accountId);
        if (!keyring) return Json{{"keyring", nullptr}, {"credential_revision", 0}};
        return Json{{"keyring", Json::parse(keyring->json)}, {"credential_revision", keyring->credentialRevision}};
    }));
}

void initializeVault(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json keyring = requestObject(request);
    context.database.transaction([&](Connection& connection) {
        const auto session = requireSession(request, connection, context.clock.now());
        if (!isKeyring(keyring)) throw ApiError(400, "Chaveiro do cofre inválido.");
        if (!KeyringStore(connection).initialize(session.accountId, dumpJson(keyring), keyring["key_id"]))
            throw ApiError(409, "Este cofre já foi criado.");
    });
    sendJson(response, 201, {{"credential_revision", 1}});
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
    server.Put(kApiPrefix + "/vault/password", route(changeVaultPassword));
    server.Post(kApiPrefix + "/vault/items", route(createItem));
    server.Put(kApiPrefix + "/vault/items/([^/]+)", route(replaceItem));
}
