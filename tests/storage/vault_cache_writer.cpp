// Helper of the cache crash test: writes two different offline copies in turn, forever, until the
// test kills it. It says "ready" once the first copy is in place.

#include "storage/vault_cache.h"
#include "vault_cache_sample.h"

#include <cstdio>
#include <sodium.h>

int main(int argc, char** argv) {
    if (argc != 2 || sodium_init() < 0) return 2;
    const VaultCache cache(QString::fromLocal8Bit(argv[1]));
    const Json copies[] = {sampleCacheDocument(200, 1024), sampleCacheDocument(300, 1024)};
    for (unsigned long round = 0;; ++round) {
        cache.write(copies[round % 2]);
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
