#include "server_bench_main.h"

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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    TestServer server;
    g_server = &server;
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& release : g_releases)
        release();
    benchmark::Shutdown();
    return 0;
}
