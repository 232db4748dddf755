// Vault cryptography beside the raw libsodium calls it wraps, so later work can compare
// against the floor: derive against crypto_pwhash, encrypt and decrypt of 1 KiB records each
// against the bare AEAD call it makes, the key window each single call opens, and a decrypt
// inside the one window a page of the change log shares.

#include "crypto/base64.h"
#include "crypto/vault_crypto.h"

#include <benchmark/benchmark.h>
#include <algorithm>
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

// What a single call above pays for the key to be readable during it and for no longer: one
// window, opened and closed, around nothing.
void KeyWindow(benchmark::State& state) {
    const SecureKey key = crypto().randomKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(key.read([](std::span<const unsigned char, SecureKey::kSize> bytes) { return bytes[0]; }));
}
BENCHMARK(KeyWindow);

// Where the app decrypts many envelopes, a sync opens one window for a whole page of the change
// log (500 changes at most): the cost of each decrypt there, window included.
void Decrypt1KiBInAPage(benchmark::State& state) {
    constexpr int kPage = 500;
    const SecureKey key = crypto().randomKey();
    const Json envelope = crypto().encrypt(kRecord, key, kLabel);
    for (auto _ : state) {
        key.read([&](VaultCrypto::KeyBytes bytes) {
            for (int n = 0; n < kPage; ++n)
                benchmark::DoNotOptimize(crypto().decrypt(envelope, bytes, kLabel));
        });
    }
    state.SetBytesProcessed(state.iterations() * kPage * kRecord.size());
    state.counters["per_decrypt"] =
        benchmark::Counter(kPage, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Decrypt1KiBInAPage);

// The bare AEAD floors of Encrypt1KiB and Decrypt1KiB, one operation each. The envelope's Base64 is
// decoded before the timing starts, so only the cipher itself is measured.
struct BareAead {
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    std::vector<unsigned char> nonce, sealed, opened;
    const QByteArray ad = kLabel.toUtf8();
    unsigned long long length = 0;

    BareAead() {
        const SecureKey wrapped = crypto().randomKey();
        const Json envelope = crypto().encrypt(kRecord, wrapped, kLabel);
        nonce = decoded(envelope["nonce"]);
        sealed = decoded(envelope["ciphertext"]);
        wrapped.read([&](std::span<const unsigned char, SecureKey::kSize> bytes) {
            std::copy(bytes.begin(), bytes.end(), key);
        });
        opened.resize(sealed.size());
    }
    ~BareAead() { sodium_memzero(key, sizeof key); }

    static std::vector<unsigned char> decoded(const Json& text) {
        const SecretBytes bytes = fromBase64(text.get<std::string>());
        return {bytes.data(), bytes.data() + bytes.size()};
    }
    int seal() {
        return crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data(), &length, reinterpret_cast<const unsigned char*>(kRecord.data()), kRecord.size(),
            reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce.data(), key);
    }
    int open() {
        return crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &length, nullptr, sealed.data(),
                                                          sealed.size(), reinterpret_cast<const unsigned char*>(ad.data()),
                                                          ad.size(), nonce.data(), key);
    }
};

void BareAeadEncrypt1KiB(benchmark::State& state) {
    BareAead aead;
    for (auto _ : state)
        benchmark::DoNotOptimize(aead.seal());
    state.SetBytesProcessed(state.iterations() * kRecord.size());
}
BENCHMARK(BareAeadEncrypt1KiB);

void BareAeadDecrypt1KiB(benchmark::State& state) {
    BareAead aead;
    if (aead.open() != 0) state.SkipWithError("the envelope did not open");
    for (auto _ : state)
        benchmark::DoNotOptimize(aead.open());
    state.SetBytesProcessed(state.iterations() * kRecord.size());
}
BENCHMARK(BareAeadDecrypt1KiB);

} // namespace
