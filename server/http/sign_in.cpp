/*
 * Limits password sign-ins, checks the password and opens the session. The order matters: take an
 * attempt, check the password, give the attempt back if it was right, then open the session, which
 * itself checks nothing.
 */
#include "http/sign_in.h"

#include "http/api_error.h"
#include "http/fields.h"
#include "security/password_hash.h"
#include "storage/session_store.h"

namespace {
// Both limits cover the same period, so ten e-mails failing ten times each use up the 100 of one
// address.
constexpr AttemptRule kFailuresPerEmail{10, 15 * 60};
constexpr AttemptRule kFailuresPerAddress{100, 15 * 60};
constexpr std::size_t kMaxDeviceName = 200;
} // namespace

std::string deviceNameField(const Json& body) {
    return textField(body, "device_name", kMaxDeviceName);
}

void takeSignInAttempt(ServerContext& context, const httplib::Request& request, const std::string& email) {
    if (!context.limiter.admit({{"sign-in:" + normalizedEmail(email), kFailuresPerEmail},
                                {"sign-in-from:" + request.remote_addr, kFailuresPerAddress}}))
        throw ApiError(429, refusals::kTooManyAttempts);
}

void giveBackSignInAttempt(ServerContext& context, const httplib::Request& request, const std::string& email) {
    // Keys and rules must stay the same as in takeSignInAttempt, or the attempt would go back to a
    // different counter.
    context.limiter.giveBack({{"sign-in:" + normalizedEmail(email), kFailuresPerEmail},
                              {"sign-in-from:" + request.remote_addr, kFailuresPerAddress}});
}

std::optional<Account> accountWithPassword(ServerContext& context, const std::string& email,
                                           const std::string& password) {
    auto account = context.database.transaction(
        [&email](Connection& connection) { return AccountStore(connection).findByEmail(email); });
    // Argon2id runs outside the transaction so other requests are not held up by it.
    if (!account) {
        verifyAgainstNothing(password);
        return std::nullopt;
    }
    // A wrong password gives the same empty result as an unknown e-mail, so the caller cannot tell
    // them apart.
    if (!verifyPassword(account->passwordHash, password)) return std::nullopt;
    return account;
}

Json openSignInSession(Connection& connection, const Account& account, const std::string& deviceName, std::int64_t now,
                       SessionKind kind) {
    const auto token = SessionStore(connection).open(account.id, deviceName, kind, now);
    return {{"token", token}, {"user", {{"id", account.id}, {"email", account.email}}}};
}
