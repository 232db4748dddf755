// Clients that open connections and stall in them: one address holds only its share, however
// many it opens, and everyone else is still served.

#include "server_fixture.h"

#include <arpa/inet.h>
#include <csignal>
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

// A plain TCP connection from another address of the loopback network that never sends a byte.
int idleConnection(int port) {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (bind(connection, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::connect(connection, reinterpret_cast<sockaddr*>(&server), sizeof(server)) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

class ConnectionLimitTest : public ServerTest {
protected:
    // A refused connection is closed under the client's feet: its writes must fail, not kill us.
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

TEST_F(ConnectionLimitTest, OneAddressHoldsAtMostSixteenConnections) {
    std::vector<std::unique_ptr<StalledConnection>> stalled;
    for (int connection = 0; connection < 16; ++connection) {
        stalled.push_back(std::make_unique<StalledConnection>(server.port()));
        ASSERT_TRUE(stalled.back()->established()) << connection;
    }
    EXPECT_FALSE(StalledConnection(server.port()).established());
}

TEST_F(ConnectionLimitTest, IdleConnectionsOfOneAddressLeaveEveryoneElseServed) {
    // Far more than the server's workers: each would hold one until its silence ran out.
    std::vector<int> idle;
    for (int connection = 0; connection < 100; ++connection) {
        idle.push_back(idleConnection(server.port()));
        ASSERT_GE(idle.back(), 0) << connection;
    }
    httplib::SSLClient other("127.0.0.1", server.port());
    other.set_ca_cert_path(server.caFile().toStdString());
    other.enable_server_certificate_verification(true);
    other.set_connection_timeout(3);
    other.set_read_timeout(3);
    const auto answer = other.Get("/api/v1/vault/keys");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 401);
    for (const int connection : idle)
        close(connection);
}

} // namespace
