// Vault cryptography beside the raw libsodium calls it wraps, so later work can compare
// against the floor: derive against crypto_pwhash, encrypt/decrypt of 1 KiB records against
// the bare AEAD.

#include "crypto/vault_crypto.h"

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <vector>

namespace {

const VaultCrypto& crypto() {
    static const VaultCrypto instance;
    return instance;
}

const QByteArray kRecord(1024, 'r');
const QString kLabel = VaultCrypto::itemAAD("user", "item", "key", 7);

void Derive(benchmark::State& state) {
    const QByteArray salt(16, 's');
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto().derive("correct horse battery", salt));
}
BENCHMARK(Derive)->Unit(benchmark::kMillisecond)->Iterations(5);

void RawPwhash(benchmark::State& state) {
    unsigned char out[32];
    const unsigned char salt[16] = {};
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto_pwhash(out, sizeof out, "correct horse battery", 21, salt, 3, 67108864,
                                               crypto_pwhash_ALG_ARGON2ID13));
}
BENCHMARK(RawPwhash)->Unit(benchmark::kMillisecond)->Iterations(5);

void Encrypt1KiB(benchmark::State& state) {
    const SecureKey key = crypto().randomKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto().encrypt(kRecord, key, kLabel));
    state.SetBytesProcessed(state.iterations() * kRecord.size());
}
BENCHMARK(Encrypt1KiB);

void Decrypt1KiB(benchmark::State& state) {
    const SecureKey key = crypto().randomKey();
    const Json envelope = crypto().encrypt(kRecord, key, kLabel);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto().decrypt(envelope, key, kLabel));
    state.SetBytesProcessed(state.iterations() * kRecord.size());
}
BENCHMARK(Decrypt1KiB);

void RawAead1KiB(benchmark::State& state) {
    unsigned char key[32], nonce[24];
    randombytes_buf(key, sizeof key);
    randombytes_buf(nonce, sizeof nonce);
    const QByteArray ad = kLabel.toUtf8();
    std::vector<unsigned char> sealed(kRecord.size() + 16), opened(kRecord.size());
    unsigned long long length = 0;
    for (auto _ : state) {
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data(), &length, reinterpret_cast<const unsigned char*>(kRecord.data()), kRecord.size(),
            reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce, key);
        benchmark::DoNotOptimize(crypto_aead_xchacha20poly1305_ietf_decrypt(
            opened.data(), &length, nullptr, sealed.data(), sealed.size(),
            reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nonce, key));
    }
    state.SetBytesProcessed(state.iterations() * kRecord.size() * 2);
}
BENCHMARK(RawAead1KiB);

} // namespace
