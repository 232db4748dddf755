// ferrovane-server over loopback HTTPS: item writes per second, reading a change log of 10 000
// items from cursor 0 the way every sync does, the memory that many password checks at once
// make the server hold, and 50 devices at once signing in and writing, syncing and reading their
// sharing lists.

#include "fixtures/test_server.h"

#include <QCoreApplication>
#include <QUuid>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <barrier>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kLogItems = 10'000;
constexpr int kLoadClients = 50;
constexpr int kLoadOperations = 200;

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

struct Reply {
    int status = 0; // 0: no answer
    Json body;
    std::string failure; // why there was no answer, as the HTTP library names it
};

// One account with a vault, and a kept-alive HTTPS connection to the server. A source address in
// 127.0.0.0/8 makes it another device to the server, which caps connections per address.
class Session {
public:
    // A new account, signed in and with its vault made.
    Session(TestServer& server, const std::string& email)
        : Session(server, email, std::string()) {
        open(server);
    }
    // A new account that open() signs in, connecting from sourceAddress (empty: any).
    Session(TestServer& server, const std::string& email, const std::string& sourceAddress)
        : m_client("127.0.0.1", server.port()) {
        m_client.set_ca_cert_path(server.caFile().toStdString());
        m_client.enable_server_certificate_verification(true);
        m_client.set_keep_alive(true);
        m_client.set_tcp_nodelay(true);
        // The app's own limit on an answer: 50 sign-ins at once queue for the Argon2id checks.
        m_client.set_read_timeout(25);
        if (!sourceAddress.empty())
            m_client.set_socket_options([sourceAddress](socket_t socket) {
                sockaddr_in local{};
                local.sin_family = AF_INET;
                inet_pton(AF_INET, sourceAddress.c_str(), &local.sin_addr);
                bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
            });
        server.addAccount(QString::fromStdString(email), "senha de entrada", TestServer::kAuthenticatorSecret);
        m_email = email;
    }

    // Signs in and makes the vault.
    void open(TestServer& server) {
        const auto login = send("POST", "/auth/login",
                                {{"email", m_email},
                                 {"password", "senha de entrada"},
                                 {"otp", server.authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()},
                                 {"device_name", "bench"}});
        m_token = login.at("token");
        m_keyId = newUuid();
        send("POST", "/vault/initialize",
             {{"version", 2}, {"key_id", m_keyId}, {"recovery", sampleEnvelope()}, {"trust_key", randomBase64(32)}});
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

    Reply exchange(const std::string& method, const std::string& path, const Json& body,
                   const std::string& idempotencyKey = {}, const std::string& ifMatch = {}) {
        httplib::Request request;
        request.method = method;
        request.path = "/api/v1" + path;
        if (!body.is_null()) request.body = body.dump();
        request.set_header("Content-Type", "application/json");
        if (!m_token.empty()) request.set_header("Authorization", "Bearer " + m_token);
        if (!idempotencyKey.empty()) request.set_header("Idempotency-Key", idempotencyKey);
        if (!ifMatch.empty()) request.set_header("If-Match", ifMatch);
        auto result = m_client.send(request);
        // The server closes a kept-alive connection after two idle seconds (a device waiting for
        // the others to sign in), and the library's liveness check can take the closing TLS alert
        // for data. Like the app's HTTP stack, send once more on a new connection; the request's
        // idempotency key makes that safe for writes.
        if (!result && (result.error() == httplib::Error::Read || result.error() == httplib::Error::Write)) {
            ++m_resends;
            result = m_client.send(request);
        }
        if (!result) return {0, nullptr, httplib::to_string(result.error())};
        return {result->status, Json::parse(result->body, nullptr, false), {}};
    }

    const std::string& keyId() const { return m_keyId; }
    int resends() const { return m_resends; }

private:
    Json send(const std::string& method, const std::string& path, const Json& body,
              const std::string& idempotencyKey = {}) {
        auto reply = exchange(method, path, body, idempotencyKey);
        if (reply.status == 0 || reply.status >= 400)
            throw std::runtime_error(method + " " + path + " failed: " + std::to_string(reply.status) + " " +
                                     reply.body.dump());
        return std::move(reply.body);
    }

    httplib::SSLClient m_client;
    std::string m_email;
    std::string m_token;
    std::string m_keyId;
    int m_resends = 0;
};

// What one device of the load run saw: the latency of each operation, and each answer that was
// not the success that operation expects ("METHOD path-kind status").
struct LoadOutcome {
    std::vector<double> latenciesMs;
    std::vector<std::string> unexpected;
};

// Half writes (a new item, or the next revision of one of its own), a third syncs from the last
// cursor (every tenth from 0, as after a restart), the rest the two sharing lists.
void runLoadClient(Session& session, int client, LoadOutcome& outcome) {
    std::map<std::string, std::int64_t> own;
    std::int64_t cursor = 0;
    for (int operation = 0; operation < kLoadOperations; ++operation) {
        const int kind = (operation * 7 + client) % 6;
        std::string what;
        int expected = 200;
        const auto start = std::chrono::steady_clock::now();
        Reply reply;
        if (kind <= 2) {
            Json body = {{"key_id", session.keyId()}, {"envelope", sampleEnvelope()}, {"deleted", false}};
            if (kind == 0 || own.empty()) {
                const auto id = newUuid();
                body["id"] = id;
                what = "POST /vault/items";
                expected = 201;
                reply = session.exchange("POST", "/vault/items", body, newUuid());
                if (reply.status == 201) own[id] = 1;
            } else {
                auto& [id, revision] = *std::next(own.begin(), operation % static_cast<int>(own.size()));
                what = "PUT /vault/items/ID";
                reply = session.exchange("PUT", "/vault/items/" + id, body, newUuid(), std::to_string(revision));
                if (reply.status == 200) revision = reply.body.value("revision", revision);
            }
        } else if (kind <= 4) {
            if (operation % 10 == 0) cursor = 0;
            what = "GET /sync/changes";
            reply = session.exchange("GET", "/sync/changes?cursor=" + std::to_string(cursor), nullptr);
            if (reply.status == 200) cursor = reply.body.value("cursor", cursor);
        } else {
            what = operation % 2 ? "GET /sharing/collections" : "GET /sharing/invitations";
            reply = session.exchange("GET", what.substr(4), nullptr);
        }
        outcome.latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (reply.status != expected)
            outcome.unexpected.push_back(what + " " + (reply.status ? std::to_string(reply.status) : reply.failure));
    }
}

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

// 50 devices, each from an address of its own, sign in at once and then run their operations at
// once. Sign-in (one Argon2id check each) is timed apart; the counters are over the operations.
// `unexpected` counts answers other than the expected success, and no answer at all; `resent`
// counts requests sent again because the server had closed an idle connection.
void BM_FiftyClientsUnderLoad(benchmark::State& state) {
    std::vector<std::unique_ptr<Session>> sessions;
    for (int client = 0; client < kLoadClients; ++client)
        sessions.push_back(std::make_unique<Session>(server(), "load-" + newUuid() + "@example.com",
                                                     "127.0.0." + std::to_string(client + 2)));
    std::vector<LoadOutcome> outcomes(kLoadClients);
    double signInSeconds = 0;
    double operationSeconds = 0;
    for (auto _ : state) {
        std::atomic<int> signInFailures = 0;
        std::chrono::steady_clock::time_point signedIn;
        std::barrier allSignedIn(kLoadClients, [&signedIn]() noexcept { signedIn = std::chrono::steady_clock::now(); });
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int client = 0; client < kLoadClients; ++client)
            clients.emplace_back([&, client] {
                auto& session = *sessions[static_cast<std::size_t>(client)];
                try {
                    session.open(server());
                } catch (const std::exception& failure) {
                    std::cerr << failure.what() << std::endl;
                    ++signInFailures;
                }
                allSignedIn.arrive_and_wait();
                runLoadClient(session, client, outcomes[static_cast<std::size_t>(client)]);
            });
        for (auto& client : clients)
            client.join();
        const auto end = std::chrono::steady_clock::now();
        signInSeconds = std::chrono::duration<double>(signedIn - start).count();
        operationSeconds = std::chrono::duration<double>(end - signedIn).count();
        if (signInFailures > 0) state.SkipWithError("a sign-in failed");
    }
    std::vector<double> latencies;
    std::map<std::string, int> unexpected;
    for (const auto& outcome : outcomes) {
        latencies.insert(latencies.end(), outcome.latenciesMs.begin(), outcome.latenciesMs.end());
        for (const auto& answer : outcome.unexpected)
            ++unexpected[answer];
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&latencies](double fraction) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(fraction * latencies.size()))];
    };
    for (const auto& [answer, count] : unexpected)
        std::cerr << "unexpected answer: " << answer << " x" << count << std::endl;
    state.counters["sign_in_s"] = signInSeconds;
    state.counters["ops_per_s"] = static_cast<double>(latencies.size()) / operationSeconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latencies.back();
    int unexpectedCount = 0;
    for (const auto& [answer, count] : unexpected)
        unexpectedCount += count;
    state.counters["unexpected"] = unexpectedCount;
    int resends = 0;
    for (const auto& session : sessions)
        resends += session->resends();
    state.counters["resent"] = resends;
}
BENCHMARK(BM_FiftyClientsUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
