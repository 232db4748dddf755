#include "http/session_guard.h"

#include "http/api_error.h"

namespace {
constexpr std::string_view kBearer = "Bearer ";
constexpr std::size_t kMaxTokenLength = 128;
} // namespace

Session requireSession(const httplib::Request& request, Connection& connection, std::int64_t now) {
    const auto header = request.get_header_value("Authorization");
    if (header.size() <= kBearer.size() || header.size() > kBearer.size() + kMaxTokenLength ||
        header.compare(0, kBearer.size(), kBearer) != 0)
        throw ApiError(401, refusals::kSessionExpired);
    auto session = SessionStore(connection).find(header.substr(kBearer.size()), now);
    if (!session) throw ApiError(401, refusals::kSessionExpired);
    return std::move(*session);
}
