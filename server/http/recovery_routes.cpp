#include "http/routes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/recovery_page.h"
#include "mail/messages.h"
#include "security/password_hash.h"
#include "storage/account_store.h"
#include "storage/device_request_store.h"
#include "storage/recovery_link_store.h"
#include "storage/session_store.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxToken = 128;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMinPasswordCharacters = 8;
constexpr AttemptRule kRequestsPerEmail{3, 60 * 60};
constexpr AttemptRule kRequestsPerAddress{20, 60 * 60};
constexpr AttemptRule kFailedLinksPerAddress{20, 60 * 60};

std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// Answers the same whether or not the account exists, so the form cannot be used to find accounts.
void startRecovery(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto email = textField(body, "email", kMaxEmail);
    if (!context.limiter.admit({{"recovery:" + normalizedEmail(email), kRequestsPerEmail},
                                {"recovery-from:" + request.remote_addr, kRequestsPerAddress}}))
        throw ApiError(429, refusals::kTooManyAttempts);

    struct Link {
        std::string token;
        std::vector<std::string> addresses;
    };
    const auto link = context.database.transaction([&](Connection& connection) -> std::optional<Link> {
        AccountStore accounts(connection);
        const auto account = accounts.findByEmail(email);
        if (!account) return std::nullopt;
        Link made{RecoveryLinkStore(connection).create(account->id, context.clock.now()), {}};
        for (const auto& destination : accounts.destinations(account->id))
            made.addresses.push_back(destination.address);
        if (made.addresses.empty()) made.addresses.push_back(account->email);
        return made;
    });
    if (link) {
        const auto url = context.settings.publicOrigin + kRecoveryPagePath + "#" + link->token;
        for (const auto& address : link->addresses)
            context.outbox.send(recoveryLinkMessage(address, url));
    }
    sendJson(response, 200, Json::object());
}

// The link's page sends its token here with the new sign-in password. The new password ends every
// way in that the old one gave: sessions on every device, other links, approvals not yet collected.
void completeRecovery(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    const auto token = textField(body, "token", kMaxToken);
    const auto password = textField(body, "password", kMaxPassword);
    if (characterCount(password) < kMinPasswordCharacters)
        throw ApiError(400, "A senha de entrada precisa ter pelo menos 8 caracteres.");
    const AttemptSubject fromAddress{"recovery-link-from:" + request.remote_addr, kFailedLinksPerAddress};
    if (!context.limiter.admit({fromAddress})) throw ApiError(429, refusals::kTooManyAttempts);
    const ApiError invalidLink(400, "Link de recuperação inválido ou expirado. Peça um novo.");

    // A guessed link is turned away before the costly hash is spent on it.
    const bool live = context.database.transaction([&](Connection& connection) {
        return RecoveryLinkStore(connection).accountOf(token, context.clock.now()).has_value();
    });
    if (!live) throw invalidLink;
    // Hashed outside the transaction: Argon2id must not hold up other requests.
    const auto hash = hashPassword(password);
    const bool changed = context.database.transaction([&](Connection& connection) {
        RecoveryLinkStore links(connection);
        // Looked up again: the link may have been used while the password was hashed.
        const auto accountId = links.accountOf(token, context.clock.now());
        if (!accountId) return false;
        AccountStore(connection).setPasswordHash(*accountId, hash);
        links.removeAll(*accountId);
        SessionStore(connection).closeAll(*accountId);
        DeviceRequestStore(connection).removeApprovals(*accountId);
        return true;
    });
    if (!changed) throw invalidLink;
    context.limiter.giveBack({fromAddress});
    sendJson(response, 200, Json::object());
}

} // namespace

void addRecoveryRoutes(httplib::Server& server, ServerContext& context) {
    server.Post(kApiPrefix + "/auth/recovery/start", bindRoute(context, startRecovery));
    server.Post(kApiPrefix + "/auth/recovery/complete", bindRoute(context, completeRecovery));
}
