#include "session/entry_index.h"

#include "vault/entry.h"

#include <QCollator>
#include <algorithm>
#include <string_view>

namespace {

// Folders, trust and collection records are the app's own and never listed.
bool listable(const Json& record) {
    return isEntryKind(jsonMember(record, "kind"));
}

// The personal copy of an entry moved into a collection stays as an archive and is never listed.
bool moved(const Json& record) {
    const Json& movedTo = jsonMember(record, "moved_to");
    return movedTo.is_string() && !movedTo.get_ref<const std::string&>().empty();
}

const std::string& stringOf(const Json& record, const char* key) {
    static const std::string none;
    const Json& value = jsonMember(record, key);
    return value.is_string() ? value.get_ref<const std::string&>() : none;
}

// Unicode lower-casing, independent of the locale, then the accents taken off (decomposed, the
// combining diacritical marks dropped), so that "agua", "ÁGUA" and "Água" read alike. Other
// scripts keep their marks. Most text is ASCII, lowered here in place without a round trip
// through UTF-16. A substring of folded UTF-8 text is the same match as in UTF-16, so searching
// can stay in UTF-8.
std::string folded(std::string text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    QString decomposed = QString::fromStdString(text).toLower().normalized(QString::NormalizationForm_D);
    decomposed.removeIf([](QChar c) { return c.unicode() >= 0x0300 && c.unicode() <= 0x036f; });
    return decomposed.toStdString();
}

// Portuguese order as a person reads it: case only breaks ties after letters and accents, and
// digits compare as numbers ("Conta 2" before "Conta 10"). Needs Qt's ICU collation.
const QCollator& titleCollator() {
    static const QCollator collator = [] {
        QCollator portuguese{QLocale(QLocale::Portuguese, QLocale::Brazil)};
        portuguese.setCaseSensitivity(Qt::CaseInsensitive);
        portuguese.setNumericMode(true);
        return portuguese;
    }();
    return collator;
}

// Title, user name, notes and every site, joined with single spaces; never a secret.
std::string searchableText(const Json& record) {
    const std::string& title = stringOf(record, "title");
    const std::string& username = stringOf(record, "username");
    const std::string& notes = stringOf(record, "notes");
    std::string text;
    text.reserve(title.size() + username.size() + notes.size() + 64);
    text.append(title).append(1, ' ').append(username).append(1, ' ').append(notes);
    for (const Json& site : jsonMember(record, "uris"))
        text.append(1, ' ').append(stringOf(site, "uri"));
    return folded(std::move(text));
}

} // namespace

void EntryIndex::setPersonal(const Json& items) {
    m_personal = Json::array();
    m_folders = Json::array();
    m_folderIds.clear();
    for (const Json& item : items) {
        if (!item.is_object()) continue;
        // Member by member, so the record is copied once, by its normalisation.
        Json copy = Json::object();
        for (const auto& [key, value] : item.items())
            copy[key] = key == "data" ? normalizeEntry(value) : value;
        if (!copy.contains("data")) copy["data"] = normalizeEntry(Json::object());
        if (copy["data"]["kind"] == "folder" && !jsonFlag(jsonMember(copy, "deleted"))) {
            m_folders.push_back(copy);
            m_folderIds.insert(jsonText(copy, "id"));
        }
        m_personal.push_back(std::move(copy));
    }

    std::vector<Entry> shared;
    for (Entry& entry : m_entries)
        if (entry.shared) shared.push_back(std::move(entry));
    m_entries.clear();
    m_entries.reserve(m_personal.size() + shared.size());
    for (const Json& item : m_personal)
        if (listable(item["data"]) && !moved(item["data"])) m_entries.push_back(entryOf(item, false));
    std::move(shared.begin(), shared.end(), std::back_inserter(m_entries));
    order();
}

void EntryIndex::setShared(const Json& sharedItems) {
    m_shared = sharedItems.is_array() ? sharedItems : Json::array();
    std::erase_if(m_entries, [](const Entry& entry) { return entry.shared; });
    for (const Json& item : m_shared) {
        const Json& record = jsonMember(item, "data");
        if (record.is_object() && listable(record) && !moved(record)) m_entries.push_back(entryOf(item, true));
    }
    order();
}

const Json* EntryIndex::folder(const QString& id) const {
    for (const Json& folder : m_folders)
        if (jsonText(folder, "id") == id) return &folder;
    return nullptr;
}

EntryIndex::Entry EntryIndex::entryOf(const Json& item, bool shared) {
    const Json& record = item["data"];
    const Json& kind = jsonMember(record, "kind");
    return Entry{&item,
                 titleCollator().sortKey(jsonText(record, "title")),
                 searchableText(record),
                 kind.is_string() ? kind.get<std::string>() : std::string(),
                 jsonText(record, "folder_id"),
                 jsonText(item, "collection"),
                 shared,
                 jsonFlag(jsonMember(item, "deleted")),
                 jsonFlag(jsonMember(record, "favorite"))};
}

void EntryIndex::order() {
    m_byTitle.resize(m_entries.size());
    for (std::size_t position = 0; position < m_entries.size(); ++position)
        m_byTitle[position] = static_cast<int>(position);
    // Stable, so that titles the collation holds equal keep the order of the items.
    std::stable_sort(m_byTitle.begin(), m_byTitle.end(),
                     [this](int a, int b) { return m_entries[a].title.compare(m_entries[b].title) < 0; });
}

bool EntryIndex::inFolder(const Entry& entry) const {
    return !entry.shared && m_folderIds.contains(entry.folderId);
}

std::vector<const Json*> EntryIndex::select(const EntryFilter& filter) const {
    const QString& scope = filter.scope;
    const bool trash = scope == u"trash";
    const bool favorites = scope == u"favorites";
    const bool personal = scope == u"personal";
    const bool shared = scope == u"shared";
    const bool unfiled = scope == u"unfiled";
    const bool fixed = trash || favorites || personal || shared || unfiled || scope == u"all";
    const bool folderScope = !fixed && m_folderIds.contains(scope);
    const bool collectionScope = !fixed && !folderScope;
    const std::string kind = filter.kind.toStdString();
    const bool anyKind = filter.kind == u"all";
    const std::string query = folded(filter.query.toStdString());

    std::vector<const Json*> listed;
    // The entries are kept in title order, so keeping the order of the pass is the sort.
    for (const int position : m_byTitle) {
        const Entry& entry = m_entries[static_cast<std::size_t>(position)];
        if (entry.deleted != trash) continue;
        if (favorites && !entry.favorite) continue;
        if (personal && entry.shared) continue;
        if (shared && !entry.shared) continue;
        if (unfiled && (entry.shared || inFolder(entry))) continue;
        if (collectionScope && (!entry.shared || entry.collection != scope)) continue;
        if (folderScope && (entry.shared || entry.folderId != scope)) continue;
        if (!anyKind && entry.kind != kind) continue;
        if (!query.empty() && std::string_view(entry.text).find(query) == std::string_view::npos) continue;
        listed.push_back(entry.item);
    }
    return listed;
}
