/*
 * Finds the saved entries whose site addresses fit a web page and sorts them for offering. build
 * fills three tables that refer to one another by position, so they are cleared and rebuilt
 * together. offers reads the page's address, takes the sites filed under the same key and lets
 * matches decide on each one. Before the first build, offers returns an empty list.
 */
#include "vault/site_matcher.h"

#include "vault/entry.h"

#include <QCollator>
#include <algorithm>

namespace {

bool offerable(const Json& item) {
    if (jsonFlag(jsonMember(item, "deleted"))) return false;
    const Json& data = jsonMember(item, "data");
    if (!isEntryKind(jsonMember(data, "kind"))) return false;
    // A personal entry moved into a collection stays behind as an archive; its copy is offered.
    return jsonText(data, "moved_to").isEmpty();
}

// A saved path covers the page's path when it is the same, or a parent of it at a "/" boundary.
bool pathCovers(const QString& saved, const QString& page) {
    // "/app" covers "/app" and "/app/x" but not "/apple". Past the size check the page's path is
    // the longer one, so reading the character after the prefix stays in range.
    if (!page.startsWith(saved)) return false;
    return page.size() == saved.size() || saved.endsWith(QLatin1Char('/')) ||
           page.at(saved.size()) == QLatin1Char('/') || page.at(saved.size()) == QLatin1Char('?');
}

} // namespace

const char* siteMatchModeName(SiteMatchMode mode) {
    return mode == SiteMatchMode::Exact ? "exact" : "domain";
}

// Saved sites and pages must both get their key here, and addresses that matches accepts must
// share one, or offers would not find them. "login.exemplo.com.br" is filed under
// "exemplo.com.br", and "localhost" under itself.
QString SiteMatcher::keyOf(const SiteAddress& address) {
    return address.registrable.isEmpty() ? address.host : address.registrable;
}

bool SiteMatcher::matches(const Site& site, const SiteAddress& page) {
    const SiteAddress& saved = site.address;
    // A login kept for https never goes to a page without encryption, and one kept for http is
    // not assumed to be the same account as the https site; ports name different services.
    if (saved.scheme != page.scheme || saved.port != page.port) return false;
    if (site.mode == SiteMatchMode::Exact) return saved.host == page.host && pathCovers(saved.path, page.path);
    // Two hosts that are bare public suffixes both have an empty registrable domain and would pass
    // as equal below, so they are compared by host.
    if (saved.hostOnly || page.hostOnly || saved.registrable.isEmpty()) return saved.host == page.host;
    return saved.registrable == page.registrable;
}

void SiteMatcher::build(const std::vector<const Json*>& items) {
    m_entries.clear();
    m_sites.clear();
    m_sitesByKey.clear();
    for (const Json* item : items) {
        if (!offerable(*item)) continue;
        // The position this item will have if one of its sites is kept; otherwise the next item
        // takes the same number.
        const int entry = static_cast<int>(m_entries.size());
        bool kept = false;
        for (const Json& site : jsonMember(jsonMember(*item, "data"), "uris")) {
            const QString match = jsonText(site, "match");
            if (match == QLatin1String("never")) continue;
            std::optional<SiteAddress> address = SiteAddress::read(jsonText(site, "uri"));
            if (!address) continue;
            const QString key = keyOf(*address);
            // The position is taken before the push, so it is the index the new site is about to
            // get. The key was computed earlier because the push moves the address away.
            m_sitesByKey[key].push_back(static_cast<int>(m_sites.size()));
            m_sites.push_back({entry, std::move(*address),
                               match == QLatin1String("exact") ? SiteMatchMode::Exact : SiteMatchMode::Domain});
            kept = true;
        }
        if (kept) m_entries.push_back(item);
    }
}

std::vector<SiteOffer> SiteMatcher::offers(const QString& pageAddress, const QHash<QString, qint64>& lastUse) const {
    std::vector<SiteOffer> found;
    const std::optional<SiteAddress> page = SiteAddress::read(pageAddress);
    if (!page) return found;
    const auto candidates = m_sitesByKey.constFind(keyOf(*page));
    if (candidates == m_sitesByKey.constEnd()) return found;
    QHash<int, std::size_t> offered; // entry → its place in found
    for (int position : *candidates) {
        const Site& site = m_sites[static_cast<std::size_t>(position)];
        if (!matches(site, *page)) continue;
        const auto known = offered.constFind(site.entry);
        // An entry is offered once however many of its sites fit. A later exact site raises its
        // mode, and a later domain site leaves it as it is.
        if (known == offered.constEnd()) {
            offered.insert(site.entry, found.size());
            found.push_back({m_entries[static_cast<std::size_t>(site.entry)], site.mode});
        } else if (site.mode == SiteMatchMode::Exact) {
            found[*known].mode = SiteMatchMode::Exact;
        }
    }
    static const QCollator titleOrder = [] {
        QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode compares runs of digits as numbers, so "Conta 2" comes before "Conta 10".
        collator.setNumericMode(true);
        return collator;
    }();
    const auto usedAt = [&lastUse](const SiteOffer& offer) { return lastUse.value(jsonText(*offer.item, "id"), 0); };
    // The mode outweighs use: an exact match never used comes before a domain match used today.
    // Entries equal in mode, use and title keep the order in which build received them.
    std::stable_sort(found.begin(), found.end(), [&usedAt](const SiteOffer& a, const SiteOffer& b) {
        if (a.mode != b.mode) return a.mode == SiteMatchMode::Exact;
        const qint64 usedA = usedAt(a);
        const qint64 usedB = usedAt(b);
        if (usedA != usedB) return usedA > usedB;
        const QString titleA = jsonText(jsonMember(*a.item, "data"), "title");
        const QString titleB = jsonText(jsonMember(*b.item, "data"), "title");
        return titleOrder.compare(titleA, titleB) < 0;
    });
    return found;
}
