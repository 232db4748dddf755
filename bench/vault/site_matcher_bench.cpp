// The entries offered to one page of a 10 000-login vault, beside its floor: one pass reading
// every site address once. The matching pass must stay within twice the floor; reading the
// addresses into the matcher's table happens once per change of the vault, and is timed apart.

#include "bench_records.h"
#include "core/json.h"
#include "vault/entry.h"
#include "vault/site_matcher.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 10000;

// 10 000 logins, one site each, spread over 2 000 registrable domains with subdomains.
const Json& vault() {
    static const Json items = [] {
        Json all = Json::array();
        for (int n = 0; n < kEntries; ++n) {
            Json record = loginOfAboutOneKiB(n);
            record["uris"] = Json::array({{{"uri", "https://conta" + std::to_string(n % 5) + ".site" +
                                                       std::to_string(n % 2000) + ".com.br/entrar"},
                                           {"match", n % 3 == 0 ? "exact" : "domain"}}});
            all.push_back({{"id", "id-" + std::to_string(n)},
                           {"revision", 1},
                           {"deleted", false},
                           {"data", normalizeEntry(record)}});
        }
        return all;
    }();
    return items;
}

std::vector<const Json*> vaultItems() {
    std::vector<const Json*> items;
    for (const Json& item : vault())
        items.push_back(&item);
    return items;
}

void SiteMatcherOffers10k(benchmark::State& state) {
    SiteMatcher matcher;
    matcher.build(vaultItems());
    const QString page = QStringLiteral("https://www.site1234.com.br/entrar?volta=1");
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.offers(page));
}
BENCHMARK(SiteMatcherOffers10k)->Unit(benchmark::kMicrosecond);

void ReadEverySiteAddressFloor10k(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t length = 0;
        for (const Json& item : vault())
            for (const Json& site : item["data"]["uris"])
                length += jsonText(site, "uri").size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(ReadEverySiteAddressFloor10k)->Unit(benchmark::kMicrosecond);

void SiteMatcherBuild10k(benchmark::State& state) {
    const std::vector<const Json*> items = vaultItems();
    for (auto _ : state) {
        SiteMatcher matcher;
        matcher.build(items);
        benchmark::DoNotOptimize(matcher);
    }
}
BENCHMARK(SiteMatcherBuild10k)->Unit(benchmark::kMillisecond);

} // namespace
