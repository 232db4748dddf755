// Opening the vault offline on a device protected by a PIN: deviceUnlock(localOnly = true) from
// the start until the session holds all 10 000 entries of the offline copy (read the saved access
// under the PIN, read and check the copy, open every envelope). Beside it, its floor: one PIN key
// derivation and opening the same 10 000 envelopes alone.

#include "session/pin_protected_device.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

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
