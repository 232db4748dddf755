/*
 * Runs the registered benchmarks against one TestServer that lives on main's stack and is reached
 * through a global pointer set just before the run. benchServer() dereferences that pointer, so it
 * may be called from running benchmarks but not from static initialisers. Releases queued along
 * the way run once the benchmarks have finished.
 */
#include "server_bench_main.h"

#include "fixtures/run_task.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <vector>

namespace {
TestServer* g_server = nullptr;
std::vector<std::function<void()>> g_releases;
} // namespace

TestServer& benchServer() {
    return *g_server;
}

void atServerStop(std::function<void()> release) {
    g_releases.push_back(std::move(release));
}

BenchAccount signInNewAccount(ApiClient& api, const QString& email) {
    const QString password = QStringLiteral("senha de entrada");
    BenchAccount account;
    account.userId = benchServer().addAccount(email, password, TestServer::kAuthenticatorSecret);
    const Json session = runTask(
        api.request("/auth/login", "POST",
                    Json{{"email", email.toStdString()},
                         {"password", password.toStdString()},
                         {"otp", benchServer().authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()},
                         {"device_name", "bench"}}));
    account.token = QString::fromStdString(session["token"].get<std::string>());
    return account;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A result of 1 means already initialised, so only a negative one is a failure.
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    TestServer server;
    g_server = &server;
    benchmark::RunSpecifiedBenchmarks();
    // Called in the order they were registered, while server and app are both still alive.
    for (const auto& release : g_releases)
        release();
    benchmark::Shutdown();
    return 0;
}
