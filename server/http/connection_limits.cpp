#include "http/connection_limits.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>

namespace {

struct Peer {
    std::string address;
    int port;
};

// The peer's numeric address and port, or nullopt when the socket has none.
std::optional<Peer> peerOf(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;
    std::array<char, INET6_ADDRSTRLEN> text{};
    const bool six = peer.ss_family == AF_INET6;
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    const void* raw = six ? static_cast<const void*>(&v6.sin6_addr) : static_cast<const void*>(&v4.sin_addr);
    if (!inet_ntop(peer.ss_family, raw, text.data(), text.size())) return std::nullopt;
    return Peer{text.data(), ntohs(six ? v6.sin6_port : v4.sin_port)};
}

std::string peerKey(const std::string& address, int port) {
    return address + " " + std::to_string(port);
}

// Where a context keeps its limits: OpenSSL's info callback receives no user data of its own.
int limitsIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

ConnectionLimits::ConnectionLimits(int perAddress, std::chrono::seconds perRequest)
    : m_perAddress(perAddress)
    , m_perRequest(perRequest)
    , m_watch([this] { cutLateConnections(); }) {}

ConnectionLimits::~ConnectionLimits() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_watch.join();
}

void ConnectionLimits::attach(SSL_CTX* context) {
    // Each connection keeps the peer it was counted under; freeing the connection returns it.
    m_peerIndex = SSL_get_ex_new_index(0, this, nullptr, nullptr, &ConnectionLimits::onConnectionFreed);
    if (m_peerIndex < 0 || limitsIndex() < 0 || SSL_CTX_set_ex_data(context, limitsIndex(), this) != 1)
        throw std::runtime_error("não foi possível limitar as conexões");
    SSL_CTX_set_info_callback(context, &ConnectionLimits::onInfo);
}

void ConnectionLimits::onInfo(const SSL* connection, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START)) return;
    auto* limits = static_cast<ConnectionLimits*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), limitsIndex()));
    if (limits) limits->begin(const_cast<SSL*>(connection));
}

void ConnectionLimits::begin(SSL* connection) {
    // A later handshake on the same connection is already counted.
    if (SSL_get_ex_data(connection, m_peerIndex)) return;
    const int socket = SSL_get_fd(connection);
    const auto peer = peerOf(socket);
    std::unique_ptr<std::string> admitted;
    if (peer) {
        std::lock_guard lock(m_mutex);
        auto& open = m_openByAddress[peer->address];
        if (open < m_perAddress) {
            ++open;
            admitted = std::make_unique<std::string>(peerKey(peer->address, peer->port));
            m_connections[*admitted] = Connection{socket, peer->address, Clock::now() + m_perRequest};
        } else if (open == 0) {
            m_openByAddress.erase(peer->address);
        }
    }
    if (admitted) {
        // The connection owns its key from here; onConnectionFreed deletes it.
        if (SSL_set_ex_data(connection, m_peerIndex, admitted.get()) == 1) {
            admitted.release();
            return;
        }
        end(*admitted);
    }
    // Nothing has been read yet: the handshake fails at its first read, and the worker moves on.
    shutdown(socket, SHUT_RDWR);
}

void ConnectionLimits::onConnectionFreed(void*, void* peer, CRYPTO_EX_DATA*, int, long, void* self) {
    auto* key = static_cast<std::string*>(peer);
    if (!key) return;
    static_cast<ConnectionLimits*>(self)->end(*key);
    delete key;
}

void ConnectionLimits::end(const std::string& peer) {
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(peer);
    if (found == m_connections.end()) return;
    const auto open = m_openByAddress.find(found->second.address);
    if (open != m_openByAddress.end() && --open->second <= 0) m_openByAddress.erase(open);
    m_connections.erase(found);
}

void ConnectionLimits::answered(const std::string& address, int port) {
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(peerKey(address, port));
    if (found != m_connections.end()) found->second.deadline = Clock::now() + m_perRequest;
}

void ConnectionLimits::cutLateConnections() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopped; })) {
        const auto now = Clock::now();
        // The socket stays open until its connection is freed, which takes this lock first, so
        // the descriptor cannot have been reused by then.
        for (auto& [peer, connection] : m_connections)
            if (!connection.cut && connection.deadline < now) {
                shutdown(connection.socket, SHUT_RDWR);
                connection.cut = true;
            }
    }
}
