// Clients that open connections and stall in them: one address holds only its share.

#include "server_fixture.h"

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A TLS connection to the server that begins a request and never finishes it. The server's
// certificate is not checked: only holding the connection matters here.
class StalledConnection {
public:
    explicit StalledConnection(int port)
        : m_context(SSL_CTX_new(TLS_client_method()))
        , m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (!m_context || m_socket < 0 ||
            connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        m_tls = SSL_new(m_context);
        if (!m_tls || SSL_set_fd(m_tls, m_socket) != 1 || SSL_connect(m_tls) != 1) return;
        const std::string begun = "GET /api/v1/vault/keys HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        m_established = SSL_write(m_tls, begun.data(), static_cast<int>(begun.size())) > 0;
    }

    ~StalledConnection() {
        SSL_free(m_tls);
        if (m_socket >= 0) close(m_socket);
        SSL_CTX_free(m_context);
    }

    StalledConnection(const StalledConnection&) = delete;
    StalledConnection& operator=(const StalledConnection&) = delete;

    bool established() const { return m_established; }

private:
    SSL_CTX* m_context;
    int m_socket;
    SSL* m_tls = nullptr;
    bool m_established = false;
};

class ConnectionLimitTest : public ServerTest {};

TEST_F(ConnectionLimitTest, OneAddressHoldsAtMostSixteenConnections) {
    std::vector<std::unique_ptr<StalledConnection>> stalled;
    for (int connection = 0; connection < 16; ++connection) {
        stalled.push_back(std::make_unique<StalledConnection>(server.port()));
        ASSERT_TRUE(stalled.back()->established()) << connection;
    }
    EXPECT_FALSE(StalledConnection(server.port()).established());
}

} // namespace
