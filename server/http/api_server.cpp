#include "http/api_server.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/recovery_page.h"
#include "http/routes.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

namespace {

// Room for the largest envelope (1 MiB of ciphertext, as Base64) and its JSON around it.
constexpr std::size_t kMaxRequestBytes = 2 * 1024 * 1024;
constexpr std::size_t kKeepAliveRequests = 100;
// An idle kept-alive connection holds a worker until this passes, so it stays short and the pool
// is larger than the library's default: several devices and test clients keep connections open.
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kWorkers = 64;
// Every connection holds a worker, so one address (a few devices behind one router) may hold a
// quarter of them, a client that stops sending is cut off after a few seconds of silence, and one
// that trickles must still deliver each request (at most 2 MiB) within half a minute.
constexpr int kConnectionsPerAddress = 16;
constexpr time_t kSilenceSeconds = 5;
constexpr std::chrono::seconds kSecondsPerRequest{30};

const char* messageForStatus(int status) {
    switch (status) {
    case 404:
        return "Recurso não encontrado.";
    case 413:
        return "Requisição grande demais.";
    case 414:
        return "Endereço grande demais.";
    case 500:
        return "Erro interno do servidor.";
    default:
        return "Requisição inválida.";
    }
}

void answerFailure(httplib::Response& response, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& refusal) {
        sendJson(response, refusal.status(), errorBody(refusal.what()));
    } catch (const std::exception& error) {
        // Messages of internal errors name a step, never a request's content.
        std::cerr << "ferrovane-server: falha ao atender requisição: " << error.what() << std::endl;
        sendJson(response, 500, errorBody(messageForStatus(500)));
    } catch (...) {
        sendJson(response, 500, errorBody(messageForStatus(500)));
    }
}

} // namespace

ApiServer::ApiServer(const TlsFiles& tls, ServerContext& context)
    : m_connectionLimits(kConnectionsPerAddress, kSecondsPerRequest)
    , m_server(tls.certificate.c_str(), tls.privateKey.c_str()) {
    if (!m_server.is_valid()) throw std::runtime_error("não foi possível carregar o certificado TLS");
    m_connectionLimits.attach(m_server.ssl_context());
    m_server.set_payload_max_length(kMaxRequestBytes);
    m_server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    m_server.set_keep_alive_max_count(kKeepAliveRequests);
    m_server.set_keep_alive_timeout(kKeepAliveSeconds);
    // Small JSON answers must not wait for the peer's delayed acknowledgement.
    m_server.set_tcp_nodelay(true);
    m_server.set_read_timeout(kSilenceSeconds);
    m_server.set_write_timeout(kSilenceSeconds);
    m_server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                      std::exception_ptr failure) { answerFailure(response, failure); });
    // Failures the library answers itself (unknown path, body too large) get the same shape.
    const httplib::Server::HandlerWithResponse answerBareFailure = [](const httplib::Request&,
                                                                      httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendJson(response, response.status, errorBody(messageForStatus(response.status)));
        return httplib::Server::HandlerResponse::Handled;
    };
    m_server.set_error_handler(answerBareFailure);
    m_server.set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        m_connectionLimits.answered(request.remote_addr, request.remote_port);
    });

    addAuthRoutes(m_server, context);
    addRecoveryRoutes(m_server, context);
    addRecoveryPage(m_server);
    addDeviceRequestRoutes(m_server, context);
    addDeviceRoutes(m_server, context);
    addVaultRoutes(m_server, context);
    addSyncRoutes(m_server, context);
    addSharingRoutes(m_server, context);
    addSharingMemberRoutes(m_server, context);
}

int ApiServer::bind(const std::string& host, int port) {
    if (port == 0) {
        const int chosen = m_server.bind_to_any_port(host);
        if (chosen <= 0) throw std::runtime_error("não foi possível escutar em " + host);
        return chosen;
    }
    if (!m_server.bind_to_port(host, port))
        throw std::runtime_error("não foi possível escutar em " + host + ":" + std::to_string(port));
    return port;
}

void ApiServer::run() {
    m_server.listen_after_bind();
}

void ApiServer::stop() {
    m_server.stop();
}
