/*
 * Signs people in and turns a sign-in session into a trusted device session. There are two ways
 * in: password with authenticator code in one request, or password first and then a code sent by
 * e-mail, tied together by a challenge id. Both end in openSignInSession; the client may then ask
 * for a nonce, sign it and exchange its session for a trusted one. Handlers share the context's
 * database, clock and limiter: attempts are charged before a secret is checked and given back on
 * success, and changes that belong together run in one transaction.
 */
#include "http/routes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/session_guard.h"
#include "http/sign_in.h"
#include "mail/messages.h"
#include "security/authenticator.h"
#include "security/secret_tokens.h"
#include "storage/email_challenge_store.h"
#include "storage/keyring_store.h"
#include "storage/trust_challenge_store.h"

#include <sodium.h>

namespace {

constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMaxCode = 16;
// Applies to one challenge: when countFailure reaches 5 the challenge is deleted and the answer
// turns from 401 to 429.
constexpr int kFailuresPerChallenge = 5;
constexpr AttemptRule kCodesSentPerAccount{5, 15 * 60};
constexpr AttemptRule kCodeFailuresPerAccount{10, 15 * 60};
constexpr AttemptRule kCodeFailuresPerAddress{100, 15 * 60};

const char* const kWrongCredentials = "E-mail, senha ou código incorretos.";
const char* const kWrongEmailOrPassword = "E-mail ou senha incorretos.";
const char* const kWrongCode = "Código inválido ou expirado. Peça um novo código.";
const char* const kTrustRefused = "Este aparelho não comprovou a chave do cofre. Abra o cofre novamente.";
constexpr std::size_t kTrustNonceBytes = 32;
const char* const kNoAuthenticator = "Esta conta não usa autenticador. Entre com o código enviado por e-mail.";

void login(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto email = textField(body, "email", kMaxEmail);
    const auto password = textField(body, "password", kMaxPassword);
    const auto code = textField(body, "otp", kMaxCode, true);
    const auto deviceName = deviceNameField(body);

    // Charged before the password is looked at, so a wrong guess has already been counted; only
    // success reaches the give-back below.
    takeSignInAttempt(context, request, email);
    const auto account = accountWithPassword(context, email, password);
    // Reached only with the right password, so a stranger who knows just the e-mail does not learn
    // how the account signs in.
    if (account && !account->authenticatorSecret) throw ApiError(401, kNoAuthenticator);
    // The step is read and advanced in one transaction, so of two requests with one code only one gets in.
    const auto answer = !account ? std::nullopt : context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        AccountStore accounts(connection);
        // The account is read again inside the transaction, since its secret or last used step may
        // have changed after the password check.
        const auto current = accounts.findById(account->id);
        const auto step = current && current->authenticatorSecret
                              ? authenticatorStep(*current->authenticatorSecret, code, now, current->authenticatorStep)
                              : std::nullopt;
        if (!step) return std::optional<Json>();
        accounts.setAuthenticatorStep(current->id, *step);
        return std::optional(openSignInSession(connection, *current, deviceName, now));
    });
    // A refused password and a refused code share this answer, so it does not tell which of the
    // two failed.
    if (!answer) throw ApiError(401, kWrongCredentials);
    giveBackSignInAttempt(context, request, email);
    sendJson(response, 200, *answer);
}

// Leaves the addresses out: the client chooses by label and sends the id back.
Json destinationList(const std::vector<EmailDestination>& destinations) {
    Json list = Json::array();
    for (const auto& destination : destinations)
        list.push_back({{"id", destination.id}, {"label", destination.label}});
    return {{"destinations", list}};
}

// Serves two calls: without destination_id it returns the list to choose from, with it a code is
// sent. The password is checked both times, so the first call leaves no state for the second to
// rely on.
void startEmailSignIn(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto email = textField(body, "email", kMaxEmail);
    const auto password = textField(body, "password", kMaxPassword);
    const bool sending = body.contains("destination_id");
    const auto destinationId = sending ? identifierField(body, "destination_id") : std::string();

    takeSignInAttempt(context, request, email);
    const auto account = accountWithPassword(context, email, password);
    if (!account) throw ApiError(401, kWrongEmailOrPassword);
    giveBackSignInAttempt(context, request, email);
    const auto destinations = context.database.transaction(
        [&account](Connection& connection) { return AccountStore(connection).destinations(account->id); });
    if (!sending) return sendJson(response, 200, destinationList(destinations));

    const auto destination = std::find_if(destinations.begin(), destinations.end(),
                                          [&destinationId](const auto& known) { return known.id == destinationId; });
    // rejectField must not return, because the lines below dereference destination.
    if (destination == destinations.end()) rejectField("destination_id");
    // Counts messages, not failures, so nothing is given back after a successful sign-in. The key
    // is the account, so switching destinations does not earn more codes.
    if (!context.limiter.admit({{"code-sent:" + account->id, kCodesSentPerAccount}}))
        throw ApiError(429, refusals::kTooManyAttempts);

    const auto code = newNumericCode();
    const auto challengeId = context.database.transaction([&](Connection& connection) {
        return EmailChallengeStore(connection).create(account->id, code, context.clock.now());
    });
    // The challenge is stored before the message goes out, so a code that arrives has something to
    // be checked against.
    context.outbox.send(signInCodeMessage(destination->address, code));
    sendJson(response, 200, {{"challenge_id", challengeId}, {"destination", maskedAddress(destination->address)}});
}

// Takes no password: startEmailSignIn creates a challenge only after checking it, so the challenge
// id stands for that first step.
void verifyEmailSignIn(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto challengeId = identifierField(body, "challenge_id");
    const auto code = textField(body, "code", kMaxCode, true);
    const auto deviceName = deviceNameField(body);

    // Charged before the challenge is looked up, so guesses at challenge ids count against the
    // address too.
    const AttemptSubject fromAddress{"code-from:" + request.remote_addr, kCodeFailuresPerAddress};
    if (!context.limiter.admit({fromAddress})) throw ApiError(429, refusals::kTooManyAttempts);

    enum class Outcome { Accepted, Wrong, Exhausted };
    Json answer;
    // Refusals leave as a return value and are thrown only after the transaction, since an
    // exception from inside could undo the failure count and the removal.
    const auto outcome = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        EmailChallengeStore challenges(connection);
        const auto challenge = challenges.find(challengeId, now);
        if (!challenge) return Outcome::Wrong;
        // Spans all challenges of the account, so asking for a new code does not bring fresh
        // guesses: two challenges with five failures each use up the ten allowed.
        const AttemptSubject ofAccount{"code:" + challenge->accountId, kCodeFailuresPerAccount};
        if (!context.limiter.admit({ofAccount})) return Outcome::Exhausted;
        // The challenge id is part of the hashed text, so the same digits under another challenge
        // give a different hash.
        if (!sameHash(secretHash(challengeId + ":" + code), challenge->codeHash)) {
            if (challenges.countFailure(challengeId) < kFailuresPerChallenge) return Outcome::Wrong;
            challenges.remove(challengeId);
            return Outcome::Exhausted;
        }
        // Removed before the session opens, in the same transaction, so a code gets in only once.
        challenges.remove(challengeId);
        const auto account = AccountStore(connection).findById(challenge->accountId);
        if (!account) return Outcome::Wrong;
        // Only failures should weigh on the account, so a right code returns its own charge;
        // earlier wrong ones stay counted.
        context.limiter.giveBack({ofAccount});
        answer = openSignInSession(connection, *account, deviceName, now);
        return Outcome::Accepted;
    });
    if (outcome == Outcome::Exhausted) throw ApiError(429, refusals::kTooManyAttempts);
    if (outcome == Outcome::Wrong) throw ApiError(401, kWrongCode);
    context.limiter.giveBack({fromAddress});
    sendJson(response, 200, answer);
}

// The nonce is stored with the hash of the session's token, and trust() takes it back with the
// same hash, so another session cannot use it.
void trustChallenge(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto nonce = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        return TrustChallengeStore(connection).create(session.tokenHash, now);
    });
    sendJson(response, 200, {{"nonce", nonce}});
}

// Text that is not strict Base64 counts as a bad signature. Both lengths are checked first because
// crypto_sign_verify_detached receives bare pointers and would read past a shorter buffer.
bool signedWith(const std::string& publicKeyText, const std::string& signatureText, const std::string& message) {
    const auto publicKey = decodeBase64(publicKeyText);
    const auto signature = decodeBase64(signatureText);
    return publicKey && publicKey->size() == crypto_sign_PUBLICKEYBYTES && signature &&
           signature->size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), publicKey->data()) == 0;
}

// A session becomes the device's trusted one only by signing a nonce of its own with the vault's
// trust key: a password and second factor alone, or a recovery mailbox, never get that far.
void trust(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    // The nonce is spent whatever the outcome, so each one is worth a single try.
    const auto token = context.database.transaction([&](Connection& connection) -> std::optional<std::string> {
        const auto now = context.clock.now();
        // The session comes before the body, so a caller without one is refused before any field
        // is examined.
        const auto session = requireSession(request, connection, now);
        const Json body = requestObject(request);
        allowOnly(body, {"nonce", "signature"});
        const auto nonce = base64Field(body, "nonce", kTrustNonceBytes, kTrustNonceBytes);
        const auto signature = base64Field(body, "signature", crypto_sign_BYTES, crypto_sign_BYTES);
        // take() must stay ahead of the signature check: a nonce that meets a bad signature is
        // then already used up.
        if (!TrustChallengeStore(connection).take(nonce, session.tokenHash, now)) return std::nullopt;
        const auto keyring = KeyringStore(connection).find(session.accountId);
        // The signed text is the prefix, account id and nonce joined by colons, with the nonce in
        // the Base64 form received, not its decoded bytes. Client and server must build it
        // identically. Naming the account keeps a signature from serving another one.
        if (!keyring || !keyring->trustKey ||
            !signedWith(*keyring->trustKey, signature, "fv:trust:1:" + session.accountId + ":" + nonce))
            return std::nullopt;
        SessionStore sessions(connection);
        // The device keeps only the new token, so the sign-in token is ended with the exchange.
        auto trusted = sessions.open(session.accountId, session.deviceName, SessionKind::TrustedDevice, now);
        sessions.close(session);
        return trusted;
    });
    // An unknown nonce, a vault without a trust key and a bad signature all get this one answer.
    if (!token) throw ApiError(403, kTrustRefused);
    sendJson(response, 200, {{"token", *token}});
}

// requireSession runs first and its result is what gets renewed. The answer is empty, so the
// client goes on with the token it has.
void renew(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        SessionStore(connection).renew(requireSession(request, connection, now, SessionReach::OwnSession), now);
    });
    sendJson(response, 200, Json::object());
}

// Closes just the session that made the request, once requireSession has accepted it.
void logout(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    context.database.transaction([&](Connection& connection) {
        SessionStore(connection)
            .close(requireSession(request, connection, context.clock.now(), SessionReach::OwnSession));
    });
    sendJson(response, 200, Json::object());
}

} // namespace

// The handlers work on this context whenever a request arrives, so it must outlive the serving of
// requests.
void addAuthRoutes(httplib::Server& server, ServerContext& context) {
    const auto route = [&context](RouteHandler handler) { return bindRoute(context, handler); };
    server.Post(kApiPrefix + "/auth/login", route(login));
    server.Post(kApiPrefix + "/auth/email/start", route(startEmailSignIn));
    server.Post(kApiPrefix + "/auth/email/verify", route(verifyEmailSignIn));
    server.Post(kApiPrefix + "/auth/trust/challenge", route(trustChallenge));
    server.Post(kApiPrefix + "/auth/trust", route(trust));
    server.Post(kApiPrefix + "/auth/renew", route(renew));
    server.Post(kApiPrefix + "/auth/logout", route(logout));
}
