// Request bodies as any client may send them, to the reference server's own routes over plain
// HTTP on 127.0.0.1: the first byte chooses the route (one of every route that reads a body, from
// each family: sign-in, recovery, device requests, vault, sharing, members), the rest is the body.
// Requests carry the session of a trusted device, so bodies reach the checks behind the session
// check. A route may refuse anything, but an exception other than a refusal is a fault.

#include "fuzz_input.h"

#include "core/clock.h"
#include "http/api_error.h"
#include "http/exchange.h"
#include "http/routes.h"
#include "http/server_context.h"
#include "mail/mail_outbox.h"
#include "security/attempt_limiter.h"
#include "security/password_hash.h"
#include "storage/account_store.h"
#include "storage/database.h"
#include "storage/session_store.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <sodium.h>
#include <thread>

namespace {

struct Route {
    const char* method;
    const char* path;
};

#define FV_ID "00000000-0000-4000-8000-000000000001"
// Own-session routes (trust, renew, logout) are left out: they would end the session every
// later input relies on.
constexpr std::array kRoutes{
    Route{"POST", "/api/v1/auth/login"},
    Route{"POST", "/api/v1/auth/email/start"},
    Route{"POST", "/api/v1/auth/email/verify"},
    Route{"POST", "/api/v1/auth/recovery/start"},
    Route{"POST", "/api/v1/auth/recovery/complete"},
    Route{"POST", "/api/v1/auth/approvals/start"},
    Route{"POST", "/api/v1/auth/approvals/receive"},
    Route{"POST", "/api/v1/auth/approvals/" FV_ID "/approve"},
    Route{"POST", "/api/v1/pairings"},
    Route{"POST", "/api/v1/pairings/" FV_ID "/approve"},
    Route{"POST", "/api/v1/pairings/" FV_ID "/consume"},
    Route{"POST", "/api/v1/vault/initialize"},
    Route{"PUT", "/api/v1/vault/password"},
    Route{"POST", "/api/v1/vault/items"},
    Route{"PUT", "/api/v1/vault/items/" FV_ID},
    Route{"POST", "/api/v1/sharing/identity"},
    Route{"POST", "/api/v1/sharing/collections"},
    Route{"PUT", "/api/v1/sharing/collections/" FV_ID},
    Route{"PUT", "/api/v1/sharing/collections/" FV_ID "/items/" FV_ID},
    Route{"POST", "/api/v1/sharing/collections/" FV_ID "/invite"},
    Route{"POST", "/api/v1/sharing/collections/" FV_ID "/invitations/" FV_ID "/grant"},
    Route{"POST", "/api/v1/sharing/collections/" FV_ID "/rekey"},
    Route{"POST", "/api/v1/sharing/invitations/" FV_ID "/respond"},
};
#undef FV_ID

// The reference server's routes in this process, with one signed-in account. Connections made
// before the listening thread runs wait in the socket's backlog.
class ServerUnderTest {
public:
    ServerUnderTest()
        : m_directory(makeDirectory())
        , m_database(m_directory / "ferrovane.db")
        , m_outbox(m_directory / "outbox", false)
        , m_limiter(m_clock)
        , m_context{m_database, m_outbox, m_clock, m_limiter, {}} {
        addAuthRoutes(m_server, m_context);
        addRecoveryRoutes(m_server, m_context);
        addDeviceRequestRoutes(m_server, m_context);
        addVaultRoutes(m_server, m_context);
        addSyncRoutes(m_server, m_context);
        addSharingRoutes(m_server, m_context);
        addSharingMemberRoutes(m_server, m_context);
        m_server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                          std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const ApiError& refusal) {
                sendJson(response, refusal.status(), errorBody(refusal.what()));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "route failed: %s\n", error.what());
                std::abort();
            }
        });
        m_token = m_database.transaction([&](Connection& connection) {
            const auto account = AccountStore(connection).create(
                {"conta@fuzz.invalid", hashPassword("senha de teste"), std::nullopt, {{"Pessoal", "conta@fuzz.invalid"}}},
                m_clock.now());
            return SessionStore(connection).open(account.value(), "fuzz", SessionKind::TrustedDevice, m_clock.now());
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    ~ServerUnderTest() {
        m_server.stop();
        m_thread.join();
        std::filesystem::remove_all(m_directory);
    }

    int port() const { return m_port; }
    const std::string& token() const { return m_token; }

private:
    static std::filesystem::path makeDirectory() {
        std::string path = (std::filesystem::temp_directory_path() / "ferrovane-fuzz-XXXXXX").string();
        if (!mkdtemp(path.data())) std::abort();
        return path;
    }

    std::filesystem::path m_directory;
    Database m_database;
    MailOutbox m_outbox;
    Clock m_clock;
    AttemptLimiter m_limiter;
    ServerContext m_context;
    httplib::Server m_server;
    std::string m_token;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool sodiumReady = sodium_init() >= 0;
    static ServerUnderTest server;
    static httplib::Client client("127.0.0.1", server.port());
    if (!sodiumReady || size == 0) return 0;
    static const bool configured = [] {
        client.set_keep_alive(true);
        client.set_bearer_token_auth(server.token());
        return true;
    }();
    (void)configured;

    const Route& route = kRoutes[data[0] % kRoutes.size()];
    const std::string body(inputText(data + 1, size - 1));
    const httplib::Result answer = std::string_view(route.method) == "PUT"
                                       ? client.Put(route.path, body, "application/json")
                                       : client.Post(route.path, body, "application/json");
    // No answer at all means the server stopped serving.
    if (!answer) std::abort();
    return 0;
}
