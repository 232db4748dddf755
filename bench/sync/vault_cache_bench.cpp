// Writing a 10 000-item offline copy (check, encode, durable write, keep the previous copy, rename,
// flush the folder) beside its floor: a plain write and flush of the same bytes.

#include "storage/vault_cache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kItems = 10000;
constexpr std::size_t kCiphertextBytes = 1024 + 16; // a sealed record of about 1 KiB

std::string randomBase64(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    randombytes_buf(data.data(), data.size());
    std::string text(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

Json envelope(std::size_t ciphertextBytes) {
    return {{"version", 1},
            {"algorithm", "xchacha20poly1305"},
            {"nonce", randomBase64(24)},
            {"ciphertext", randomBase64(ciphertextBytes)}};
}

std::string uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

const Json& document() {
    static const Json made = [] {
        const std::string keyId = uuid();
        Json items = Json::array();
        for (int n = 0; n < kItems; ++n)
            items.push_back({{"id", uuid()},
                             {"revision", 1},
                             {"key_id", keyId},
                             {"envelope", envelope(kCiphertextBytes)},
                             {"deleted", false}});
        return Json{{"format", "ferrovane.cache.v1"},
                    {"user_id", uuid()},
                    {"keyring", {{"version", 2}, {"key_id", keyId}, {"recovery", envelope(48)}}},
                    {"items", std::move(items)},
                    {"synced_at", "2026-03-01T12:30:00.000Z"}};
    }();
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

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
