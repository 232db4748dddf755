// Opening the vault offline on a device protected by a PIN: deviceUnlock(localOnly = true) from
// the start until the session holds all 10 000 entries of the offline copy (read the saved access
// under the PIN, read and check the copy, open every envelope). Beside it, its floor: one PIN key
// derivation and opening the same 10 000 envelopes alone.

#include "bench_records.h"
#include "session/device_fixture.h"
#include "session/saved_access.h"
#include "storage/device_access.h"
#include "storage/vault_cache.h"

#include <QCoreApplication>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <vector>

namespace {

constexpr int kItems = 10000;
const QString kPin = QStringLiteral("482915");

const VaultCrypto& crypto() {
    static const VaultCrypto instance;
    return instance;
}

// A device without an owner check, so its saved access, holding the vault key, is sealed under a
// PIN; its offline copy holds 10 000 sealed entries.
struct PinProtectedDevice {
    QString userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    VaultCrypto::NewVault vault = crypto().createDevice(userId);
    Device device{crypto(), QStringLiteral("https://127.0.0.1:1/api/v1"), QString()}; // the server is never asked
    // Every envelope of the copy with the label it is sealed under.
    std::vector<std::pair<Json, QString>> envelopes;

    PinProtectedDevice() {
        const QString keyId = QString::fromStdString(vault.keyring["key_id"].get<std::string>());
        Json items = Json::array();
        for (int n = 0; n < kItems; ++n) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString label = VaultCrypto::itemAAD(userId, id, keyId, 1);
            const std::string record = loginOfAboutOneKiB(n).dump();
            Json envelope = crypto().encrypt(QByteArrayView(record.data(), static_cast<qsizetype>(record.size())),
                                             vault.vaultKey, label);
            envelopes.emplace_back(envelope, label);
            items.push_back({{"id", id.toStdString()},
                             {"revision", 1},
                             {"key_id", keyId.toStdString()},
                             {"envelope", std::move(envelope)},
                             {"deleted", false}});
        }
        VaultCache(device.support.path())
            .write({{"format", VaultCache::kFormat},
                    {"user_id", userId.toStdString()},
                    {"keyring", vault.keyring},
                    {"items", std::move(items)}});

        device.owner.canAuthenticate = false;
        device.prompts.pins = {kPin};
        const SavedAccess access{
            userId,      QStringLiteral("pessoa@example.com"), QStringLiteral("token"), vault.keyring, &vault.vaultKey,
            std::nullopt};
        runTask(device.session->device().save(access.record()));
    }
};

void OfflineOpen10kItems(benchmark::State& state) {
    PinProtectedDevice pinProtected;
    Device& device = pinProtected.device;
    for (auto _ : state) {
        device.session->lock(); // also drops the PIN key, so every opening derives it again
        device.prompts.pins = {kPin};
        runTask(device.session->deviceUnlock(true));
        if (device.state().items.size() != static_cast<std::size_t>(kItems))
            state.SkipWithError("the opening did not yield every entry");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(OfflineOpen10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void PinDerivationAndDecryptFloor10kItems(benchmark::State& state) {
    PinProtectedDevice device;
    unsigned char salt[VaultCrypto::kSaltBytes];
    randombytes_buf(salt, sizeof salt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypto().derive(kPin, QByteArrayView(salt, sizeof salt)));
        for (const auto& [envelope, label] : device.envelopes)
            benchmark::DoNotOptimize(crypto().decrypt(envelope, device.vault.vaultKey, label));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(PinDerivationAndDecryptFloor10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
