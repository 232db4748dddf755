/*
 * Checks which saved entries are offered for a page address, and in what order. Each test builds
 * entries with itemWith and site, hands pointers to them to SiteMatcher::build, and then asks
 * offers about a page. The first test looks at whether there is an offer at all; the others read
 * ids and modes through offeredIds, so order counts as well. Because build takes pointers, the
 * entries are declared before the matcher and outlive it.
 */
#include "vault/entry.h"
#include "vault/site_matcher.h"

#include <gtest/gtest.h>

namespace {

// The extra fields are merged before normalizeEntry, so a changed kind or a moved_to is normalised
// with the rest. The id is separate from the title, which lets a test sort by title and still name
// entries clearly.
Json itemWith(const std::string& id, const std::string& title, Json uris, Json extra = Json::object()) {
    Json data{{"kind", "login"}, {"title", title}, {"uris", std::move(uris)}};
    data.update(extra);
    return Json{{"id", id}, {"revision", 1}, {"deleted", false}, {"data", normalizeEntry(data)}};
}

Json site(const std::string& uri, const std::string& match = "domain") {
    return Json{{"uri", uri}, {"match", match}};
}

// Writes each offer as id and mode, such as "used:domain", in the order the matcher returns them.
// The vector comparison therefore checks membership, mode and order together.
std::vector<std::string> offeredIds(const SiteMatcher& matcher, const QString& page,
                                    const QHash<QString, qint64>& lastUse = {}) {
    std::vector<std::string> ids;
    for (const SiteOffer& offer : matcher.offers(page, lastUse))
        ids.push_back(offer.item->at("id").get<std::string>() + ":" + siteMatchModeName(offer.mode));
    return ids;
}

struct MatchCase {
    const char* saved;
    const char* mode;
    const char* page;
    bool offered;
};

TEST(SiteMatcherTest, OffersASiteOnlyWhereItsModeAllows) {
    // In domain mode the scheme and port must agree, while the host may differ below the same
    // registrable domain. As github.io is a public suffix, a.github.io and b.github.io are
    // separate sites, yet x.a.github.io belongs to the first. IP addresses and localhost names
    // must match whole. An address saved without a scheme counts as https. In exact mode the host
    // must be equal and the path must match up to a segment boundary: /conta covers /conta/entrar
    // but not /contas.
    const std::vector<MatchCase> cases = {
        {"https://exemplo.com.br", "domain", "https://login.exemplo.com.br/entrar", true},
        {"https://login.exemplo.com.br", "domain", "https://exemplo.com.br", true},
        {"https://exemplo.com.br", "domain", "https://exemplo.com", false},
        {"https://a.github.io", "domain", "https://b.github.io", false},
        {"https://a.github.io", "domain", "https://x.a.github.io", true},
        {"https://github.io", "domain", "https://a.github.io", false},
        {"https://exemplo.com", "domain", "http://exemplo.com", false},
        {"http://exemplo.com", "domain", "https://exemplo.com", false},
        {"https://exemplo.com", "domain", "https://exemplo.com:8443", false},
        {"https://exemplo.com:8443", "domain", "https://www.exemplo.com:8443/x", true},
        {"https://exemplo.com:443", "domain", "https://exemplo.com/", true},
        {"exemplo.com", "domain", "https://www.exemplo.com", true},
        {"exemplo.com", "domain", "http://www.exemplo.com", false},
        {"https://EXEMPLO.com", "domain", "https://Login.Exemplo.COM", true},
        {"https://bücher.de", "domain", "https://www.xn--bcher-kva.de", true},
        {"https://xn--bcher-kva.de", "domain", "https://BÜCHER.de/", true},
        {"http://192.168.0.1", "domain", "http://192.168.0.1/admin", true},
        {"http://192.168.0.1", "domain", "http://192.168.0.2", false},
        {"http://10.0.0.1:8080", "domain", "http://10.0.0.1", false},
        {"http://[::1]:8080", "domain", "http://[::1]:8080/", true},
        {"http://localhost:3000", "domain", "http://localhost:3000/login", true},
        {"http://localhost:3000", "domain", "http://localhost:3001", false},
        {"http://app.localhost", "domain", "http://other.localhost", false},
        {"https://exemplo.com/conta", "exact", "https://exemplo.com/conta/entrar?x=1", true},
        {"https://exemplo.com/conta", "exact", "https://exemplo.com/conta", true},
        {"https://exemplo.com/conta", "exact", "https://exemplo.com/contas", false},
        {"https://exemplo.com/conta", "exact", "https://www.exemplo.com/conta", false},
        {"https://exemplo.com/conta", "exact", "http://exemplo.com/conta", false},
        {"https://exemplo.com:8443/", "exact", "https://exemplo.com/", false},
        {"https://exemplo.com", "exact", "https://exemplo.com/qualquer", true},
        {"https://exemplo.com", "never", "https://exemplo.com", false},
        {"ftp://exemplo.com", "domain", "ftp://exemplo.com", false},
        {"", "domain", "https://exemplo.com", false},
        {"https://exemplo.com", "domain", "não é endereço", false},
    };
    for (const MatchCase& c : cases) {
        const Json item = itemWith("a", "A", Json::array({site(c.saved, c.mode)}));
        // A new matcher for each row keeps entries of earlier rows from producing an offer.
        SiteMatcher matcher;
        matcher.build({&item});
        // The table holds UTF-8, which matters for the rows with bücher.de and for the text that
        // is no address.
        EXPECT_EQ(!matcher.offers(QString::fromUtf8(c.page)).empty(), c.offered)
            << c.saved << " (" << c.mode << ") on " << c.page;
    }
}

TEST(SiteMatcherTest, NeverOffersWhatIsNotALiveEntry) {
    // The entries all save the same site, so only their state or kind can decide whether they are
    // offered.
    const Json live = itemWith("live", "Vivo", Json::array({site("exemplo.com")}));
    Json deleted = itemWith("deleted", "Lixo", Json::array({site("exemplo.com")}));
    deleted["deleted"] = true;
    const Json folder = itemWith("folder", "Pasta", Json::array({site("exemplo.com")}), {{"kind", "folder"}});
    const Json trust = itemWith("trust", "Identidade", Json::array({site("exemplo.com")}), {{"kind", "trust"}});
    const Json archive = itemWith("archive", "Movido", Json::array({site("exemplo.com")}), {{"moved_to", "c1"}});
    Json shared = itemWith("shared", "Compartilhado", Json::array({site("exemplo.com")}));
    // Being in a collection does not hide an entry, unlike having been moved to one.
    shared["collection"] = "c1";
    SiteMatcher matcher;
    matcher.build({&live, &deleted, &folder, &trust, &archive, &shared});
    // With no last use given, the title decides: "Compartilhado" comes before "Vivo".
    EXPECT_EQ(offeredIds(matcher, "https://exemplo.com"), (std::vector<std::string>{"shared:domain", "live:domain"}));
}

TEST(SiteMatcherTest, OrdersExactMatchesFirstThenByLastUseThenByTitle) {
    const Json zeta = itemWith("zeta", "Zeta", Json::array({site("exemplo.com")}));
    // The lower-case title checks that sorting ignores case; by character code "Beta" would come
    // before "alfa".
    const Json alfa = itemWith("alfa", "alfa", Json::array({site("exemplo.com")}));
    const Json beta = itemWith("beta", "Beta", Json::array({site("exemplo.com")}));
    // Both of its sites fit the page, but the entry must appear once, under the stronger mode. Its
    // late title and missing last use show that an exact match outranks both.
    const Json exact =
        itemWith("exact", "Xis", Json::array({site("exemplo.com"), site("https://exemplo.com/login", "exact")}));
    const Json used = itemWith("used", "Usado", Json::array({site("www.exemplo.com")}));
    SiteMatcher matcher;
    matcher.build({&zeta, &alfa, &beta, &exact, &used});
    // Keyed by entry id, with the larger value being the more recent use. "Zeta" was used and so
    // comes before "alfa" and "Beta", which have no use recorded and fall back to the title.
    const QHash<QString, qint64> lastUse{{QStringLiteral("used"), 2000}, {QStringLiteral("zeta"), 1000}};
    EXPECT_EQ(offeredIds(matcher, "https://exemplo.com/login", lastUse),
              (std::vector<std::string>{"exact:exact", "used:domain", "zeta:domain", "alfa:domain", "beta:domain"}));
}

} // namespace
