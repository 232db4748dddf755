#pragma once
// Which entries may be offered to a web page, and in what order. The entries' site addresses are
// read once into a table keyed by registrable domain (or by host, for IP addresses and localhost),
// so answering a page is one look-up and a check of the few sites under its key.

#include "core/json.h"
#include "vault/site_address.h"

#include <QHash>
#include <QString>
#include <vector>

enum class SiteMatchMode { Domain, Exact };

// The wire name of a mode: "domain" or "exact".
const char* siteMatchModeName(SiteMatchMode mode);

// One entry that may be offered, with the closest way one of its sites matched.
struct SiteOffer {
    const Json* item;
    SiteMatchMode mode;
};

class SiteMatcher {
public:
    // items: vault items {"id", "deleted", "data"} with normalised records, personal and shared
    // alike; their pointers must stay valid until the next build. Entries in the trash, archives of
    // moved entries and records that are not entries (folders, trust records) are never offered.
    void build(const std::vector<const Json*>& items);

    // The entries whose sites match pageAddress: exact matches first, then the most recently used
    // (lastUse: milliseconds since the epoch by item id; missing means never), then by title.
    std::vector<SiteOffer> offers(const QString& pageAddress, const QHash<QString, qint64>& lastUse = {}) const;

private:
    struct Site {
        int entry;
        SiteAddress address;
        SiteMatchMode mode;
    };
    static QString keyOf(const SiteAddress& address);
    static bool matches(const Site& site, const SiteAddress& page);

    std::vector<const Json*> m_entries;
    std::vector<Site> m_sites;
    QHash<QString, std::vector<int>> m_sitesByKey; // positions in m_sites
};
