// The main of benchmark programs whose code waits on Qt's event loop (the vault session, the
// browser bridge): a QCoreApplication, and libsodium initialised.

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sodium.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
