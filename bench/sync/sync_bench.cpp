// A full sync through the vault session's own code over loopback HTTPS against a real
// ferrovane-server, beside its two floors: the app's decrypt of the same envelopes, and
// libsodium's bare AEAD open of them. The cost per item version is measured along two axes: the
// length of the log on a fixed vault, and the size of the vault at one version per item.

#include "bench_records.h"
#include "crypto/base64.h"
#include "crypto/trust_key.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "net/api_client.h"
#include "server_bench_main.h"
#include "session/vault_import.h"
#include "session/vault_session.h"

#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sodium.h>
#include <vector>

namespace {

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
        Json initialization = keyring;
        initialization["trust_key"] = TrustKey(vaultKey, userId).publicKeyText().toStdString();
        runTask(api.request("/vault/initialize", "POST", initialization));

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
    // Untimed: the first sync writes the first offline copy, and the server may still be settling
    // the writes that seeded the vault.
    runTask(open.session->sync());
    for (auto _ : state) {
        runTask(open.session->sync());
        if (open.session->state().items.size() != static_cast<std::size_t>(items))
            state.SkipWithError("the sync lost items");
        if (!open.session->state().message.isEmpty()) state.SkipWithError("the offline copy was not written");
    }
    state.SetItemsProcessed(state.iterations() * items * versions);
    state.counters["versions"] = items * versions;
    // Time per item version: the figure that must stay flat as the log or the vault grows.
    state.counters["per_version"] =
        benchmark::Counter(items * versions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 10 000 items of one version each: the sync, and the decryption it cannot do without.
void FullSync10kItems(benchmark::State& state) {
    runSync(state, 10000, 1);
}
BENCHMARK(FullSync10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The wrapper floor: the app's own decrypt of every newest envelope.
void DecryptFloor10kItems(benchmark::State& state) {
    SeededVault& vault = seeded(10000, 1);
    for (auto _ : state) {
        for (const auto& [envelope, label] : vault.newest)
            benchmark::DoNotOptimize(crypto().decrypt(envelope, vault.vaultKey, label));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vault.newest.size()));
}
BENCHMARK(DecryptFloor10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The bare floor: libsodium's AEAD open of the same envelopes, their Base64 decoded beforehand.
void BareAeadFloor10kItems(benchmark::State& state) {
    struct Opened {
        SecretBytes nonce, sealed;
        QByteArray label;
    };
    SeededVault& vault = seeded(10000, 1);
    std::vector<Opened> envelopes;
    std::size_t largest = 0;
    for (const auto& [envelope, label] : vault.newest) {
        envelopes.push_back({fromBase64(envelope["nonce"].get<std::string>()),
                             fromBase64(envelope["ciphertext"].get<std::string>()), label.toUtf8()});
        largest = std::max(largest, envelopes.back().sealed.size());
    }
    SecretBytes plaintext(largest);
    for (auto _ : state) {
        vault.vaultKey.read([&](std::span<const unsigned char, SecureKey::kSize> key) {
            for (const Opened& envelope : envelopes) {
                unsigned long long length = 0;
                if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                        plaintext.data(), &length, nullptr, envelope.sealed.data(), envelope.sealed.size(),
                        reinterpret_cast<const unsigned char*>(envelope.label.data()),
                        static_cast<unsigned long long>(envelope.label.size()), envelope.nonce.data(), key.data()) != 0)
                    state.SkipWithError("an envelope did not open");
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(envelopes.size()));
}
BENCHMARK(BareAeadFloor10kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A fixed vault of 2 000 items whose log grows to 2 000, 20 000 and 100 000 versions: the time
// per version should stay flat with the length of the log.
void FullSyncLogLength(benchmark::State& state) {
    runSync(state, 2000, static_cast<int>(state.range(0)));
}
// By time rather than a count of iterations: a short log then gets enough syncs that one slow
// flush of the offline copy does not decide its figure.
BENCHMARK(FullSyncLogLength)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Vaults of growing size at one version per item: the time per version should stay flat with the
// size of the vault.
void FullSyncVaultSize(benchmark::State& state) {
    runSync(state, static_cast<int>(state.range(0)), 1);
}
BENCHMARK(FullSyncVaultSize)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// Importing 10 000 logins into an empty vault: sealed, sent in batches, then one full sync. Each
// run gets a new account, made outside the timing. Its figure is read beside
// SealAndSyncFloor10kLogins: the import should take at most three times as long.
void Import10kLogins(benchmark::State& state) {
    std::vector<NewItem> logins;
    for (int n = 0; n < 10000; ++n)
        logins.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), loginOfAboutOneKiB(n)});
    for (auto _ : state) {
        state.PauseTiming();
        SeededVault empty(0, 1);
        OpenSession open(empty);
        std::vector<NewItem> items = logins;
        for (NewItem& item : items)
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        VaultImport import(*open.session, std::move(items));
        state.ResumeTiming();
        const ImportOutcome outcome = runTask(import.run());
        if (outcome.imported != 10000 || !outcome.failure.isEmpty()) state.SkipWithError("the import fell short");
        if (open.session->state().items.size() != 10000) state.SkipWithError("the sync lost items");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Import10kLogins)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The import's yardstick: sealing the same 10 000 logins, and one full sync of a vault that holds
// 10 000 of them.
void SealAndSyncFloor10kLogins(benchmark::State& state) {
    SeededVault& vault = seeded(10000, 1);
    OpenSession open(vault);
    runTask(open.session->sync());
    const QString keyId = QString::fromStdString(vault.keyring["key_id"].get<std::string>());
    for (auto _ : state) {
        for (int n = 0; n < 10000; ++n) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            benchmark::DoNotOptimize(crypto().encrypt(QByteArray::fromStdString(loginOfAboutOneKiB(n).dump()),
                                                      vault.vaultKey, VaultCrypto::itemAAD(vault.userId, id, keyId, 1)));
        }
        runTask(open.session->sync());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(SealAndSyncFloor10kLogins)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
