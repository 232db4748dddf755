// A sharing refresh through the sharing client's own code over loopback HTTPS against a real
// ferrovane-server, for 20 collections of 250 shared items each, beside its floor: opening the
// same envelopes alone.

#include "bench_records.h"
#include "crypto/trust_key.h"
#include "fixtures/run_task.h"
#include "net/api_client.h"
#include "server_bench_main.h"
#include "session/sharing_client.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kCollections = 20;
constexpr int kItemsPerCollection = 250;
constexpr std::size_t kRequestsInFlight = 32;

const VaultCrypto& crypto() {
    static const VaultCrypto instance;
    return instance;
}

// Every collection here stays at key version 1, which leaves nothing for the client to remember in
// the personal vault: a save asked for would be a fault of the bench.
QCoro::Task<void> noPersonalSave(Json, std::optional<Json>, bool) {
    throw std::logic_error("the sharing bench saves no personal record");
    // Never reached, but it makes this function a coroutine: the exception is then stored in the
    // returned task and surfaces where that task is awaited, not at the call.
    co_return;
}

// An account owning the collections, filled through the sharing client itself, many requests at a time.
struct SeededSharing {
    QString userId;
    QString token;
    SecureKey vaultKey;
    std::unique_ptr<ApiClient> api;
    // Declared after api, so it is destroyed first; its request callback goes through api.
    std::unique_ptr<SharingClient> client;

    SeededSharing() {
        // A fixed address is enough because seeded() builds this object once per run; a second
        // instance would add the same account again.
        const QString email = QStringLiteral("bench-sharing@example.com");
        // The callback reads the token member when it is called, so it yields nothing until the
        // sign-in below has filled it. It captures this, so the object must stay at its address.
        api = std::make_unique<ApiClient>(benchServer().baseUrl(), benchServer().caFile(),
                                          [this]() -> std::optional<QString> {
                                              if (token.isEmpty()) return std::nullopt;
                                              return token;
                                          });
        const BenchAccount account = signInNewAccount(*api, email);
        userId = account.userId;
        token = account.token;
        auto vault = crypto().createDevice(userId);
        vaultKey = std::move(vault.vaultKey);
        // Added to the keyring itself, so both the initialisation request and the sharing client
        // receive it.
        vault.keyring["trust_key"] = TrustKey(vaultKey, userId).publicKeyText().toStdString();
        runTask(api->request("/vault/initialize", "POST", vault.keyring));
        client = std::make_unique<SharingClient>(
            [this](QString path, QString method, std::optional<Json> body) {
                return api->request(std::move(path), std::move(method), std::move(body));
            },
            noPersonalSave, userId, vaultKey, vault.keyring, crypto());

        runTask(client->refresh(Json::array())); // publishes the identity, as the workspace does on opening
        std::vector<QString> ids;
        for (int c = 0; c < kCollections; ++c)
            ids.push_back(runTask(client->create(QStringLiteral("Pasta %1").arg(c), Json::array(), std::nullopt)));
        runTask(client->refresh(Json::array()));
        std::vector<QCoro::Task<void>> inFlight;
        for (const QString& id : ids)
            for (int n = 0; n < kItemsPerCollection; ++n) {
                inFlight.push_back(client->save(loginOfAboutOneKiB(n), std::nullopt, id, false));
                // QCoro tasks start when they are created, so up to 32 saves overlap. A full batch
                // is awaited to its end before the next one starts.
                if (inFlight.size() == kRequestsInFlight) {
                    for (auto& request : inFlight)
                        runTask(std::move(request));
                    inFlight.clear();
                }
            }
        // The 5 000 saves make 156 full batches (4 992) and leave 8 to be awaited here.
        for (auto& request : inFlight)
            runTask(std::move(request));
        // Leaves the client holding every saved item: the floor benchmark reads sharedItems()
        // without a refresh of its own.
        runTask(client->refresh(Json::array()));
    }
};

std::unique_ptr<SeededSharing> g_sharing;

SeededSharing& seeded() {
    // Seeding waits for the first use because it needs the running server. The release is
    // registered in the same branch, so once per seeding, and it destroys the clients before the
    // server stops.
    if (!g_sharing) {
        g_sharing = std::make_unique<SeededSharing>();
        atServerStop([] { g_sharing.reset(); });
    }
    return *g_sharing;
}

void SharingRefresh20Collections5kItems(benchmark::State& state) {
    // Fetched before the loop, so seeding stays out of the timing whichever benchmark runs first.
    SeededSharing& sharing = seeded();
    for (auto _ : state) {
        runTask(sharing.client->refresh(Json::array()));
        if (sharing.client->sharedItems().size() != kCollections * kItemsPerCollection)
            state.SkipWithError("the refresh lost items");
    }
    // Counts items, not refreshes: 5 iterations of 20 x 250 give 25 000.
    state.SetItemsProcessed(state.iterations() * kCollections * kItemsPerCollection);
}
BENCHMARK(SharingRefresh20Collections5kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Opening every envelope the refresh opens (the items and each collection's metadata), nothing else.
void OpenEnvelopesFloor20Collections5kItems(benchmark::State& state) {
    SeededSharing& sharing = seeded();
    // The keys are held by pointer into the client's own key map, so no refresh may run while this
    // list is in use.
    std::vector<std::tuple<Json, const SecureKey*, QString>> envelopes;
    for (const Json& item : sharing.client->sharedItems()) {
        const QString collection = QString::fromStdString(item["collection"].get<std::string>());
        // The label is rebuilt from the item's own collection, id, key version and revision. It
        // has to equal the one used for sealing, or the authenticated decryption fails.
        envelopes.emplace_back(item["envelope"], &sharing.client->keys().at(collection),
                               SharingCrypto::itemAAD(collection, QString::fromStdString(item["id"].get<std::string>()),
                                                      item["key_version"].get<qint64>(),
                                                      item["revision"].get<qint64>()));
    }
    // Metadata is sealed under the same collection key as the items, but its label carries only
    // the collection id and key version.
    for (const Json& collection : sharing.client->collections()) {
        const QString id = QString::fromStdString(collection["id"].get<std::string>());
        envelopes.emplace_back(collection["metadata"], &sharing.client->keys().at(id),
                               SharingCrypto::collectionAAD(id, collection["key_version"].get<qint64>()));
    }
    for (auto _ : state)
        for (const auto& [envelope, key, label] : envelopes)
            benchmark::DoNotOptimize(crypto().decrypt(envelope, *key, label));
    // Each pass opens 5 020 envelopes, 5 000 items and 20 metadata records, but only the items are
    // counted, so the rate has the same base as the refresh benchmark.
    state.SetItemsProcessed(state.iterations() * kCollections * kItemsPerCollection);
}
BENCHMARK(OpenEnvelopesFloor20Collections5kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
