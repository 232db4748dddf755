// ferrovane-server over loopback HTTPS: item writes per second, reading a change log of 10 000
// items from cursor 0 the way every sync does, and the memory that many password checks at once
// make the server hold.

#include "fixtures/test_server.h"

#include <QCoreApplication>
#include <QUuid>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kLogItems = 10'000;

std::string newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string randomBase64(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    randombytes_buf(data.data(), data.size());
    std::string text(sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

Json sampleEnvelope() {
    // About the size of a sealed login entry.
    return {{"version", 1},
            {"algorithm", "xchacha20poly1305"},
            {"nonce", randomBase64(24)},
            {"ciphertext", randomBase64(400)}};
}

// One signed-in account with a vault, and a kept-alive HTTPS connection to the server.
class Session {
public:
    Session(TestServer& server, const std::string& email)
        : m_client("127.0.0.1", server.port()) {
        m_client.set_ca_cert_path(server.caFile().toStdString());
        m_client.enable_server_certificate_verification(true);
        m_client.set_keep_alive(true);
        m_client.set_tcp_nodelay(true);
        server.addAccount(QString::fromStdString(email), "senha de entrada", TestServer::kAuthenticatorSecret);
        const auto login = send("POST", "/auth/login",
                                {{"email", email},
                                 {"password", "senha de entrada"},
                                 {"otp", server.authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()},
                                 {"device_name", "bench"}});
        m_token = login.at("token");
        m_keyId = newUuid();
        send("POST", "/vault/initialize", {{"version", 2}, {"key_id", m_keyId}, {"recovery", sampleEnvelope()}});
    }

    void createItem() {
        send("POST", "/vault/items",
             {{"id", newUuid()}, {"key_id", m_keyId}, {"envelope", sampleEnvelope()}, {"deleted", false}}, newUuid());
    }

    // Reads the whole log from cursor 0; returns the number of changes.
    std::size_t readLog() {
        std::size_t count = 0;
        std::int64_t cursor = 0;
        for (bool more = true; more;) {
            const auto page = send("GET", "/sync/changes?cursor=" + std::to_string(cursor), nullptr);
            count += page.at("changes").size();
            cursor = page.at("cursor");
            more = page.at("has_more");
        }
        return count;
    }

private:
    Json send(const std::string& method, const std::string& path, const Json& body,
              const std::string& idempotencyKey = {}) {
        httplib::Request request;
        request.method = method;
        request.path = "/api/v1" + path;
        if (!body.is_null()) request.body = body.dump();
        request.set_header("Content-Type", "application/json");
        if (!m_token.empty()) request.set_header("Authorization", "Bearer " + m_token);
        if (!idempotencyKey.empty()) request.set_header("Idempotency-Key", idempotencyKey);
        const auto result = m_client.send(request);
        if (!result || result->status >= 400)
            throw std::runtime_error(method + " " + path + " failed: " + (result ? result->body : "no connection"));
        return Json::parse(result->body);
    }

    httplib::SSLClient m_client;
    std::string m_token;
    std::string m_keyId;
};

// Started in main, so it stops before the application object goes away.
TestServer* g_server = nullptr;

TestServer& server() {
    return *g_server;
}

// The server's peak resident memory so far, in MiB (0 when it cannot be read).
double serverPeakMebibytes() {
    std::ifstream status("/proc/" + std::to_string(server().processId()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Checks the password of one account, as the e-mail code's first step does; true when accepted.
bool checkPassword(const std::string& email) {
    httplib::SSLClient client("127.0.0.1", server().port());
    client.set_ca_cert_path(server().caFile().toStdString());
    client.enable_server_certificate_verification(true);
    const Json body = {{"email", email}, {"password", "senha de entrada"}};
    const auto result = client.Post("/api/v1/auth/email/start", body.dump(), "application/json");
    return result && result->status == 200;
}

// Runs first, so the peak it reports is its own: each Argon2id check holds 64 MiB while it runs.
// Every client has its own account, since one account's attempts in flight are limited.
void BM_ParallelPasswordChecks(benchmark::State& state) {
    static std::vector<std::string> emails;
    while (emails.size() < static_cast<std::size_t>(state.range(0))) {
        emails.push_back("checks-" + std::to_string(emails.size()) + "@example.com");
        server().addAccount(QString::fromStdString(emails.back()), "senha de entrada");
    }
    std::atomic<int> refused = 0;
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int client = 0; client < state.range(0); ++client)
            clients.emplace_back([&refused, &email = emails[static_cast<std::size_t>(client)]] {
                if (!checkPassword(email)) ++refused;
            });
        for (auto& client : clients)
            client.join();
    }
    if (refused > 0) state.SkipWithError("a password check was refused");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["server_peak_MiB"] = serverPeakMebibytes();
}
BENCHMARK(BM_ParallelPasswordChecks)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemWrites(benchmark::State& state) {
    Session session(server(), "writer-" + newUuid() + "@example.com");
    for (auto _ : state)
        session.createItem();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChangeLogRead10k(benchmark::State& state) {
    static const auto session = [] {
        auto seeded = std::make_unique<Session>(server(), "reader@example.com");
        for (int i = 0; i < kLogItems; ++i)
            seeded->createItem();
        return seeded;
    }();
    for (auto _ : state) {
        if (session->readLog() != kLogItems) state.SkipWithError("change log lost items");
    }
    state.SetItemsProcessed(state.iterations() * kLogItems);
}
BENCHMARK(BM_ChangeLogRead10k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    TestServer running;
    g_server = &running;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
