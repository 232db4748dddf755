/*
 * Lets a signed-in account admit another device, in two flows over the same stored request. An
 * approval starts without a session: the new device posts its public key, gets a secret, and polls
 * with id and secret until a trusted device has approved, which opens a session for it. A pairing
 * starts from a device that already has a session and ends in the sealed key alone. Both go
 * through approve, which checks the request's owner, its state and the vault key id. Handlers read
 * the clock once inside the transaction, so the expiry check and the writes of one call agree on
 * the time.
 */
#include "http/routes.h"

#include "core/identifiers.h"
#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/session_guard.h"
#include "http/sign_in.h"
#include "security/secret_tokens.h"
#include "storage/device_request_store.h"
#include "storage/keyring_store.h"

namespace {

// Added to the clock's value to give expiresAt: an approval created at 1000 expires at 1300, a
// pairing created then at 1900. The approval figure is also sent to the device as expires_in.
constexpr std::int64_t kApprovalLifetime = 5 * 60;
constexpr std::int64_t kPairingLifetime = 15 * 60;
// Passed as both the lower and the upper bound, so a public key must decode to exactly 32 bytes.
constexpr std::size_t kPublicKeyBytes = 32;
// A sealed box adds 48 bytes to the small JSON payload it carries.
constexpr std::size_t kMinSealedKeyBytes = 48;
// Bounds the decoded bytes, not the text: base64Field turns 4096 into a text limit of 5464
// characters.
constexpr std::size_t kMaxSealedKeyBytes = 4096;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxSecret = 128;
// Both rules are checked in one admit call: one counts by the email asked for, the other by the
// peer address, so changing just one of the two does not escape the other.
constexpr AttemptRule kApprovalsPerEmail{10, 15 * 60};
constexpr AttemptRule kApprovalsPerAddress{30, 15 * 60};

// The audience decides two things later: whether approve demands a sealed key, and which kind of
// session receiveApproval opens.
const char* const kVaultAudience = "vault";
const char* const kPartnerAudience = "partner";

// Picks the members a listing may show. The secret hash and the sealed key stay out of it, so a
// new member of DeviceRequest is not exposed until it is added here.
Json listed(const DeviceRequest& request) {
    return {{"id", request.id},
            {"device_name", request.deviceName},
            {"public_key", request.publicKey},
            {"audience", request.audience}};
}

// The list starts as an explicit array because a default Json is null: with no requests the answer
// holds [] and not null.
Json requestList(const std::vector<DeviceRequest>& requests) {
    Json list = Json::array();
    for (const auto& request : requests)
        list.push_back(listed(request));
    return {{"requests", list}};
}

// The id the requesting device made for its request: the code both devices show covers it, so the
// server only ever stores and lists the id the device chose.
std::string requestIdField(const Json& body) {
    // Applies a second check on top of the usual identifier format, since this id becomes the key
    // of a new record. Handlers that merely look a request up use identifierField or
    // pathIdentifier.
    const auto id = identifierField(body, "id");
    if (!isRandomIdentifier(id)) rejectField("id");
    return id;
}

// Must run inside the caller's transaction. A create that reports false, as for an id already
// taken, becomes a 409 and the device has to choose another id.
void store(Connection& connection, const DeviceRequest& request) {
    if (!DeviceRequestStore(connection).create(request)) throw ApiError(409, "Esta solicitação já existe.");
}

// A live request of the session's own account; anything else is not found.
DeviceRequest ownRequest(Connection& connection, const std::string& id, DeviceRequestKind kind, const Session& session,
                         std::int64_t now) {
    // An approval started for an unknown email has no accountId, and an empty optional differs
    // from every account id, so it ends in the same 404 as a foreign, expired or wrong-kind
    // request.
    auto request = DeviceRequestStore(connection).find(id, kind, now);
    if (!request || request->accountId != session.accountId) throw ApiError(404, refusals::kRequestNotFound);
    return std::move(*request);
}

// Runs without a session, since the asking device has none yet. That is why it is rate limited and
// hands out a secret, neither of which startPairing needs.
void startApproval(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto id = requestIdField(body);
    const auto email = textField(body, "email", kMaxEmail);
    const auto publicKey = base64Field(body, "public_key", kPublicKeyBytes, kPublicKeyBytes);
    const auto deviceName = deviceNameField(body);
    // A missing audience means the vault. A value that is present must match one of the two names,
    // or the request is refused before it counts as an attempt.
    const auto audience = body.contains("audience") ? textField(body, "audience", 16) : std::string(kVaultAudience);
    if (audience != kVaultAudience && audience != kPartnerAudience) rejectField("audience");

    // Comes before the secret and the transaction, so a refused attempt writes no request. The
    // prefixes keep the email count and the address count apart in the shared limiter.
    if (!context.limiter.admit({{"approval:" + normalizedEmail(email), kApprovalsPerEmail},
                                {"approval-from:" + request.remote_addr, kApprovalsPerAddress}}))
        throw ApiError(429, refusals::kTooManyAttempts);

    // The plain secret leaves in this one answer and the record keeps just its hash, so it cannot
    // be read back from the store later.
    const auto secret = newSecretToken();
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto account = AccountStore(connection).findByEmail(email);
        DeviceRequest approval;
        approval.id = id;
        approval.kind = DeviceRequestKind::Approval;
        // With an unknown email the request is still stored, without an account, and the answer
        // looks the same. The caller therefore does not learn from it whether the email has an
        // account.
        if (account) approval.accountId = account->id;
        approval.deviceName = deviceName;
        approval.publicKey = publicKey;
        approval.audience = audience;
        approval.secretHash = secretHash(secret);
        approval.createdAt = now;
        approval.expiresAt = now + kApprovalLifetime;
        store(connection, approval);
    });
    // The device sends this answer back unchanged to collect the approval; the secret makes
    // sure only the device that asked can.
    sendJson(response, 200, {{"id", id}, {"secret", secret}, {"expires_in", kApprovalLifetime}});
}

// Polled by the asking device. Until approval it gets ready false and the request stays; after
// approval one call removes the request and opens the session in the same transaction, so a
// repeated call finds nothing.
void receiveApproval(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto id = identifierField(body, "id");
    const auto secret = textField(body, "secret", kMaxSecret);
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        DeviceRequestStore requests(connection);
        const auto approval = requests.find(id, DeviceRequestKind::Approval, now);
        // A wrong id, an expired request and a wrong secret give the same 404, so the answer does
        // not tell which part failed. A record without a secret hash cannot be collected this way.
        if (!approval || !approval->secretHash || !sameHash(*approval->secretHash, secretHash(secret)))
            throw ApiError(404, refusals::kRequestNotFound);
        if (!approval->approved) return Json{{"ready", false}};
        const auto account = AccountStore(connection).findById(approval->accountId.value_or(""));
        if (!account) throw ApiError(404, refusals::kRequestNotFound);
        // Collected once: the session it opens is the device's, nobody else's.
        requests.remove(id);
        // The session's members are merged into the same object as ready, so the device reads its
        // sign-in and its sealed key from one answer.
        Json answer = {{"ready", true}};
        const auto kind = approval->audience == kPartnerAudience ? SessionKind::Partner : SessionKind::SignIn;
        answer.update(openSignInSession(connection, *account, approval->deviceName, now, kind));
        // Absent for the partner audience, because approve stores neither key id nor sealed key
        // there.
        if (approval->sealedKey) {
            answer["key_id"] = approval->keyId.value_or("");
            answer["sealed_key"] = *approval->sealedKey;
        }
        return answer;
    }));
}

void listApprovals(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        return requestList(DeviceRequestStore(connection).waiting(session.accountId, DeviceRequestKind::Approval, now));
    }));
}

// Posts the sealed vault key to a waiting request of the session's own account, from a trusted
// device only: an hour-old sign-in must not let another device in. The key must be sealed under
// the account's current vault key id, so a stale device cannot hand out an old key.
void approve(ServerContext& context, const httplib::Request& request, httplib::Response& response,
             DeviceRequestKind kind) {
    const Json body = requestObject(request);
    const auto id = pathIdentifier(request);
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now, SessionReach::TrustedDevice);
        const auto waiting = ownRequest(connection, id, kind, session, now);
        // The first approval stands. Without this check a second device could replace the sealed
        // key before the first one was collected.
        if (waiting.approved) throw ApiError(409, "Esta solicitação já foi autorizada.");
        // The body is checked only now because the accepted members depend on the stored audience.
        // A partner request gets no vault key, and its body must be an empty object, so a key sent
        // by mistake is refused instead of ignored.
        if (waiting.audience == kPartnerAudience) {
            allowOnly(body, {});
            DeviceRequestStore(connection).approve(id, std::nullopt, std::nullopt);
            return;
        }
        allowOnly(body, {"key_id", "sealed_key"});
        const auto keyId = identifierField(body, "key_id");
        const auto sealedKey = base64Field(body, "sealed_key", kMinSealedKeyBytes, kMaxSealedKeyBytes);
        // Read in the same transaction that stores the approval, so the key id compared is the one
        // current for this write. An account without a keyring gets the same 409 as a stale key
        // id.
        const auto keyring = KeyringStore(connection).find(session.accountId);
        if (!keyring || keyring->keyId != keyId) throw ApiError(409, refusals::kKeyChanged);
        DeviceRequestStore(connection).approve(id, keyId, sealedKey);
    });
    sendJson(response, 200, Json::object());
}

// Fixes the kind, so an id that belongs to a pairing is not found on this route. The wrapper gives
// approve the three-parameter shape the route table binds.
void approveApproval(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    approve(context, request, response, DeviceRequestKind::Approval);
}

// The session's account owns the pairing from the start, so no secret is made: reading and
// consuming it later require a session of that same account.
void startPairing(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto id = requestIdField(body);
    const auto publicKey = base64Field(body, "public_key", kPublicKeyBytes, kPublicKeyBytes);
    const auto deviceName = deviceNameField(body);
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        DeviceRequest pairing;
        pairing.id = id;
        pairing.kind = DeviceRequestKind::Pairing;
        pairing.accountId = session.accountId;
        pairing.deviceName = deviceName;
        pairing.publicKey = publicKey;
        pairing.audience = kVaultAudience;
        pairing.createdAt = now;
        pairing.expiresAt = now + kPairingLifetime;
        store(connection, pairing);
    });
    sendJson(response, 201, {{"id", id}});
}

void listPairings(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        return requestList(DeviceRequestStore(connection).waiting(session.accountId, DeviceRequestKind::Pairing, now));
    }));
}

// Reading leaves the pairing in place, so a device that lost the answer can ask again until it
// consumes the pairing or the pairing expires.
void readPairing(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto id = pathIdentifier(request);
    sendJson(response, 200, context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        // requireSession is an argument here, so it runs before the lookup: a caller without a
        // session is refused before the pairing is searched for.
        const auto pairing =
            ownRequest(connection, id, DeviceRequestKind::Pairing, requireSession(request, connection, now), now);
        Json answer = {{"id", pairing.id}, {"ready", pairing.approved}};
        if (pairing.approved) {
            answer["key_id"] = pairing.keyId.value_or("");
            answer["sealed_key"] = pairing.sealedKey.value_or("");
        }
        return answer;
    }));
}

void approvePairing(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    approve(context, request, response, DeviceRequestKind::Pairing);
}

// Ends a pairing once the device has its key. An unapproved one is refused with 409, so it cannot
// be dropped here while it still waits.
void consumePairing(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto id = pathIdentifier(request);
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto pairing =
            ownRequest(connection, id, DeviceRequestKind::Pairing, requireSession(request, connection, now), now);
        if (!pairing.approved) throw ApiError(409, "Esta solicitação ainda não foi autorizada.");
        DeviceRequestStore(connection).remove(id);
    });
    sendJson(response, 200, Json::object());
}

} // namespace

// The group in id becomes capture 1, which pathIdentifier reads. It excludes slashes and the whole
// path must match, so /pairings/x/approve does not fall into the /pairings/x route.
void addDeviceRequestRoutes(httplib::Server& server, ServerContext& context) {
    const auto route = [&context](RouteHandler handler) { return bindRoute(context, handler); };
    const std::string id = "/([^/]+)";
    server.Post(kApiPrefix + "/auth/approvals/start", route(startApproval));
    server.Post(kApiPrefix + "/auth/approvals/receive", route(receiveApproval));
    server.Get(kApiPrefix + "/auth/approvals", route(listApprovals));
    server.Post(kApiPrefix + "/auth/approvals" + id + "/approve", route(approveApproval));
    server.Post(kApiPrefix + "/pairings", route(startPairing));
    server.Get(kApiPrefix + "/pairings", route(listPairings));
    server.Get(kApiPrefix + "/pairings" + id, route(readPairing));
    server.Post(kApiPrefix + "/pairings" + id + "/approve", route(approvePairing));
    server.Post(kApiPrefix + "/pairings" + id + "/consume", route(consumePairing));
}
