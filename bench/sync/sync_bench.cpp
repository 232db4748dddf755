// A full sync through the vault session's own code over loopback HTTPS against a real
// ferrovane-server, beside its floor: opening the same envelopes alone. The sync is also run over
// 1 000, 10 000 and 50 000 item versions (five per item), so its cost per version can be compared.

#include "bench_records.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "net/api_client.h"
#include "server_bench_main.h"
#include "session/vault_session.h"

#include <QTemporaryDir>
#include <QUuid>
#include <array>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kVersionsPerItem = 5;
constexpr int kRequestsInFlight = 32;

const VaultCrypto& crypto() {
    static const VaultCrypto instance;
    return instance;
}

// An account whose vault holds `items` items with `versions` versions each, written through the
// app's own server client, many requests at a time.
struct SeededVault {
    QString userId;
    QString token;
    Json keyring;
    SecureKey vaultKey;
    // The newest envelope of every item with the label it is sealed under.
    std::vector<std::pair<Json, QString>> newest;

    SeededVault(int items, int versions) {
        static int accounts = 0;
        const QString email = QStringLiteral("bench-%1@example.com").arg(++accounts);
        ApiClient api(benchServer().baseUrl(), benchServer().caFile(), [this]() -> std::optional<QString> {
            if (token.isEmpty()) return std::nullopt;
            return token;
        });
        const BenchAccount account = signInNewAccount(api, email);
        userId = account.userId;
        token = account.token;
        auto vault = crypto().createDevice(userId);
        keyring = vault.keyring;
        vaultKey = std::move(vault.vaultKey);
        runTask(api.request("/vault/initialize", "POST", keyring));

        const QString keyId = QString::fromStdString(keyring["key_id"].get<std::string>());
        std::vector<QString> ids(static_cast<std::size_t>(items));
        for (auto& id : ids)
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        newest.resize(ids.size());
        for (int version = 1; version <= versions; ++version) {
            std::vector<QCoro::Task<Json>> inFlight;
            for (int n = 0; n < items; ++n) {
                const QString label = VaultCrypto::itemAAD(userId, ids[n], keyId, version);
                Json envelope =
                    crypto().encrypt(QByteArray::fromStdString(loginOfAboutOneKiB(n, version).dump()), vaultKey, label);
                newest[n] = {envelope, label};
                Json body = Json::object();
                if (version == 1) body["id"] = ids[n].toStdString();
                body["key_id"] = keyId.toStdString();
                body["envelope"] = std::move(envelope);
                body["deleted"] = false;
                ApiClient::Headers headers{{"Idempotency-Key", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
                if (version > 1) headers.insert("If-Match", QString::number(version - 1));
                inFlight.push_back(version == 1
                                       ? api.request("/vault/items", "POST", std::move(body), headers)
                                       : api.request("/vault/items/" + ids[n], "PUT", std::move(body), headers));
                if (inFlight.size() == kRequestsInFlight || n + 1 == items) {
                    for (auto& request : inFlight)
                        runTask(std::move(request));
                    inFlight.clear();
                }
            }
        }
    }
};

SeededVault& seeded(int items, int versions) {
    static std::map<std::pair<int, int>, std::unique_ptr<SeededVault>> vaults;
    auto& vault = vaults[{items, versions}];
    if (!vault) vault = std::make_unique<SeededVault>(items, versions);
    return *vault;
}

// A vault session signed in to the seeded account with its vault open.
struct OpenSession {
    QTemporaryDir support;
    ScriptedPrompts prompts;
    std::unique_ptr<VaultSession> session;

    explicit OpenSession(SeededVault& vault) {
        AppSettings settings;
        settings.apiBaseUrl = benchServer().baseUrl();
        settings.extraCaFile = benchServer().caFile();
        settings.appIdentifier = "bench.ferrovane.sync";
        settings.supportDirectory = support.path();
        session = std::make_unique<VaultSession>(crypto(), settings, nullptr, prompts);
        session->acceptSession(vault.token, vault.userId);
        session->acceptKeyring(vault.keyring);
        session->openVault(vault.vaultKey.read([](std::span<const unsigned char, SecureKey::kSize> bytes) {
            std::array<unsigned char, SecureKey::kSize> copy;
            std::copy(bytes.begin(), bytes.end(), copy.begin());
            return crypto().secureCopy(copy);
        }));
    }
};

void runSync(benchmark::State& state, int items, int versions) {
    SeededVault& vault = seeded(items, versions);
    OpenSession open(vault);
    for (auto _ : state) {
        runTask(open.session->sync());
        if (open.session->state().items.size() != static_cast<std::size_t>(items))
            state.SkipWithError("the sync lost items");
        if (!open.session->state().message.isEmpty()) state.SkipWithError("the offline copy was not written");
    }
    state.SetItemsProcessed(state.iterations() * items * versions);
    state.counters["versions"] = items * versions;
}

// 10 000 items of one version each: the sync, and the decryption it cannot do without.
void FullSync10kItems(benchmark::State& state) {
    runSync(state, 10000, 1);
}
BENCHMARK(FullSync10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void DecryptFloor10kItems(benchmark::State& state) {
    SeededVault& vault = seeded(10000, 1);
    for (auto _ : state) {
        for (const auto& [envelope, label] : vault.newest)
            benchmark::DoNotOptimize(crypto().decrypt(envelope, vault.vaultKey, label));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vault.newest.size()));
}
BENCHMARK(DecryptFloor10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same sync over logs of growing length: items per second should stay flat.
void FullSyncVersions(benchmark::State& state) {
    runSync(state, static_cast<int>(state.range(0)) / kVersionsPerItem, kVersionsPerItem);
}
BENCHMARK(FullSyncVersions)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace
