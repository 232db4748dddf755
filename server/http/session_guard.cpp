/*
 * Turns a request's bearer token into its stored session on the caller's connection, so the check
 * can share a transaction with the work it protects.
 */
#include "http/session_guard.h"

#include "http/api_error.h"

namespace {
constexpr std::string_view kBearer = "Bearer ";
constexpr std::size_t kMaxTokenLength = 128;
} // namespace

Session requireSession(const httplib::Request& request, Connection& connection, std::int64_t now, SessionReach reach) {
    const auto header = request.get_header_value("Authorization");
    // A missing header reads as an empty string and fails here too. "Bearer " takes 7 characters,
    // so accepted headers are 8 to 135 long and an empty or oversized token never reaches the
    // store.
    if (header.size() <= kBearer.size() || header.size() > kBearer.size() + kMaxTokenLength ||
        header.compare(0, kBearer.size(), kBearer) != 0)
        throw ApiError(401, refusals::kSessionExpired);
    auto session = SessionStore(connection).find(header.substr(kBearer.size()), now);
    if (!session) throw ApiError(401, refusals::kSessionExpired);
    if (reach != SessionReach::OwnSession && session->kind == SessionKind::Partner)
        throw ApiError(403, "Esta sessão do Painel Partner não dá acesso ao cofre.");
    if (reach == SessionReach::TrustedDevice && session->kind != SessionKind::TrustedDevice)
        throw ApiError(403, "Esta ação só pode ser feita em um aparelho autorizado desta conta.");
    // For the account's device list: when each device last reached the server.
    SessionStore(connection).markSeen(*session, now);
    return std::move(*session);
}
