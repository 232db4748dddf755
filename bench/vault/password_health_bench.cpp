// "Saúde das senhas" over a vault of 10 000 logins, one in ten sharing its password with another:
// - the whole report (keyed hashing, repeats, length, age and one estimate per distinct password);
// - its floor, one pass of the strength estimator over every distinct password;
// - the report made again after one entry changed, which estimates that one password only.
// The first report is expected within twice the floor.

#include "bench_records.h"
#include "vault/password_health.h"
#include "vault/password_strength.h"

#include <benchmark/benchmark.h>
#include <set>
#include <vector>

namespace {

constexpr int kItems = 10000;

const Json& vaultItems() {
    static const Json items = [] {
        Json list = Json::array();
        for (int n = 0; n < kItems; ++n) {
            Json record = loginOfAboutOneKiB(n % 10 == 9 ? n - 1 : n); // every tenth reuses the one before
            record["password_changed_at"] = n % 2 ? "2024-01-01T00:00:00Z" : "2026-06-01T00:00:00Z";
            list.push_back(
                {{"id", "item-" + std::to_string(n)}, {"revision", 1}, {"deleted", false}, {"data", record}});
        }
        return list;
    }();
    return items;
}

std::vector<const Json*> opened() {
    std::vector<const Json*> items;
    for (const Json& item : vaultItems())
        items.push_back(&item);
    return items;
}

void HealthReport10k(benchmark::State& state) {
    const std::vector<const Json*> items = opened();
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate);
    for (auto _ : state) {
        PasswordEstimates estimates;
        benchmark::DoNotOptimize(checkPasswordHealth(items, now, estimates));
    }
}
BENCHMARK(HealthReport10k)->Unit(benchmark::kMillisecond);

void HealthReportAfterOneChange10k(benchmark::State& state) {
    Json items = vaultItems();
    std::vector<const Json*> given;
    for (const Json& item : items)
        given.push_back(&item);
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate);
    PasswordEstimates estimates;
    checkPasswordHealth(given, now, estimates);
    int changes = 0;
    for (auto _ : state) {
        items[0]["data"]["password"] = "changed-" + std::to_string(++changes);
        benchmark::DoNotOptimize(checkPasswordHealth(given, now, estimates));
    }
}
BENCHMARK(HealthReportAfterOneChange10k)->Unit(benchmark::kMillisecond);

void EstimatorPassFloor10k(benchmark::State& state) {
    std::set<std::string> distinct;
    for (const Json& item : vaultItems())
        distinct.insert(item["data"]["password"].get<std::string>());
    for (auto _ : state)
        for (const std::string& password : distinct)
            benchmark::DoNotOptimize(PasswordStrength::ofUtf8(password));
}
BENCHMARK(EstimatorPassFloor10k)->Unit(benchmark::kMillisecond);

} // namespace
