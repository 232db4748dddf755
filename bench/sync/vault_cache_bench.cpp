// Writing a 10 000-item offline copy (check, encode, durable write, keep the previous copy, rename,
// flush the folder) beside its floor: a plain write and flush of the same bytes. Each is measured
// warm (repeated in one process) and cold: the app writes once per sync, so before each cold write
// the process's free memory goes back to the system and the files leave the page cache, as in a
// fresh process. The label names the filesystem the files were written to.

#include "storage/vault_cache.h"
#include "storage/vault_cache_sample.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// 10 000 items, each sealing a record of about 1 KiB.
const Json& document() {
    static const Json made = sampleCacheDocument(10000, 1024 + 16);
    return made;
}

// The name of the filesystem that holds path, for the benchmark's label.
std::string filesystemOf(const QString& path) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return "fs=unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "fs=ext4";
    case 0x58465342: return "fs=xfs";
    case 0x9123683E: return "fs=btrfs";
    case 0x01021994: return "fs=tmpfs";
    case 0x794C7630: return "fs=overlay";
    default: return "fs=0x" + QString::number(static_cast<qulonglong>(info.f_type), 16).toStdString();
    }
}

// Drops what a fresh process would not have: the free heap pages, and the cached pages of every
// file in dir (they were flushed, so they are clean and can go).
void makeCold(const QTemporaryDir& dir) {
    ::malloc_trim(0);
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void cacheWrite(benchmark::State& state, bool cold) {
    QTemporaryDir dir;
    const VaultCache cache(dir.path());
    cache.write(document()); // so every timed write also keeps a previous copy
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            makeCold(dir);
            state.ResumeTiming();
        }
        cache.write(document());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dumpJson(document()).size()));
    state.SetLabel(filesystemOf(dir.path()));
}

void plainWriteAndFlush(benchmark::State& state, bool cold) {
    QTemporaryDir dir;
    const std::string text = dumpJson(document());
    const QByteArray path = QFile::encodeName(dir.filePath("plain.json"));
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            makeCold(dir);
            state.ResumeTiming();
        }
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
    state.SetLabel(filesystemOf(dir.path()));
}

void CacheWrite10k(benchmark::State& state) {
    cacheWrite(state, false);
}
BENCHMARK(CacheWrite10k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void PlainWriteAndFlushFloor10k(benchmark::State& state) {
    plainWriteAndFlush(state, false);
}
BENCHMARK(PlainWriteAndFlushFloor10k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void CacheWrite10kCold(benchmark::State& state) {
    cacheWrite(state, true);
}
BENCHMARK(CacheWrite10kCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void PlainWriteAndFlushFloor10kCold(benchmark::State& state) {
    plainWriteAndFlush(state, true);
}
BENCHMARK(PlainWriteAndFlushFloor10kCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
