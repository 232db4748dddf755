#include "http/connection_limits.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>

namespace {

// The peer's numeric address, or nullopt when the socket has none.
std::optional<std::string> peerAddress(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* raw = peer.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6&>(peer).sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in&>(peer).sin_addr);
    if (!inet_ntop(peer.ss_family, raw, text.data(), text.size())) return std::nullopt;
    return std::string(text.data());
}

} // namespace

ConnectionLimits::ConnectionLimits(int perAddress)
    : m_perAddress(perAddress) {}

void ConnectionLimits::attach(SSL_CTX* context) {
    // Each connection keeps the address it was counted under; freeing the connection returns it.
    m_addressIndex = SSL_get_ex_new_index(0, this, nullptr, nullptr, &ConnectionLimits::onConnectionFreed);
    if (m_addressIndex < 0) throw std::runtime_error("não foi possível limitar as conexões");
    SSL_CTX_set_client_hello_cb(context, &ConnectionLimits::onClientHello, this);
}

int ConnectionLimits::onClientHello(SSL* connection, int* alert, void* self) {
    auto& limits = *static_cast<ConnectionLimits*>(self);
    // A second hello on the same connection (after a retry request) is already counted.
    if (SSL_get_ex_data(connection, limits.m_addressIndex)) return SSL_CLIENT_HELLO_SUCCESS;
    const auto address = peerAddress(SSL_get_fd(connection));
    if (!address || !limits.admit(*address)) {
        *alert = SSL_AD_HANDSHAKE_FAILURE;
        return SSL_CLIENT_HELLO_ERROR;
    }
    auto* counted = new std::string(*address);
    if (SSL_set_ex_data(connection, limits.m_addressIndex, counted) != 1) {
        limits.release(*counted);
        delete counted;
        *alert = SSL_AD_INTERNAL_ERROR;
        return SSL_CLIENT_HELLO_ERROR;
    }
    return SSL_CLIENT_HELLO_SUCCESS;
}

void ConnectionLimits::onConnectionFreed(void*, void* address, CRYPTO_EX_DATA*, int, long, void* self) {
    auto* counted = static_cast<std::string*>(address);
    if (!counted) return;
    static_cast<ConnectionLimits*>(self)->release(*counted);
    delete counted;
}

bool ConnectionLimits::admit(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto& open = m_open[address];
    if (open >= m_perAddress) return false;
    ++open;
    return true;
}

void ConnectionLimits::release(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto found = m_open.find(address);
    if (found == m_open.end()) return;
    if (--found->second <= 0) m_open.erase(found);
}
