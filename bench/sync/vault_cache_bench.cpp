// Writing a 10 000-item offline copy (check, encode, durable write, keep the previous copy, rename,
// flush the folder) beside its floor: a plain write and flush of the same bytes.

#include "storage/vault_cache.h"
#include "storage/vault_cache_sample.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// 10 000 items, each sealing a record of about 1 KiB.
const Json& document() {
    static const Json made = sampleCacheDocument(10000, 1024 + 16);
    return made;
}

void CacheWrite10k(benchmark::State& state) {
    QTemporaryDir dir;
    const VaultCache cache(dir.path());
    cache.write(document()); // so every timed write also keeps a previous copy
    for (auto _ : state)
        cache.write(document());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dumpJson(document()).size()));
}
BENCHMARK(CacheWrite10k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void PlainWriteAndFlushFloor10k(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string text = dumpJson(document());
    const QByteArray path = QFile::encodeName(dir.filePath("plain.json"));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t result = ::write(fd, text.data() + written, text.size() - written);
            if (result <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            written += static_cast<std::size_t>(result);
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(PlainWriteAndFlushFloor10k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
