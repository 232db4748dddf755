#pragma once
// The entries the workspace can list, kept in Portuguese title order with their searchable text
// folded (lower case, no accents), so that narrowing the list at every keystroke is one pass over
// prepared text. Rebuilt only when the personal or the shared items change.

#include "core/json.h"

#include <QCollatorSortKey>
#include <QSet>
#include <QString>
#include <string>
#include <vector>

// What narrows the list: the scope and the two filters, exactly as the person set them.
struct EntryFilter {
    QString scope = QStringLiteral("all");
    QString kind = QStringLiteral("all"); // "all" or one entry kind
    QString query;                        // as typed: not trimmed
};

class EntryIndex {
public:
    // The vault's personal items as the session holds them; each is kept with its record normalised.
    void setPersonal(const Json& items);
    // The shared items of the sharing client, each carrying "collection".
    void setShared(const Json& sharedItems);

    // The personal items with normalised records, deleted ones included, in the vault's order.
    const Json& personal() const { return m_personal; }
    // The live folders of personal, in the vault's order.
    const Json& folders() const { return m_folders; }
    // The live folder with this id, or null.
    const Json* folder(const QString& id) const;

    // The listed items for filter, by title in Portuguese order: case and accents second to the
    // letters, numbers by value, an empty title first; equal titles in the order of the items.
    // A query matches regardless of case and accents. The pointers stay valid until the next
    // setPersonal or setShared.
    std::vector<const Json*> select(const EntryFilter& filter) const;

private:
    struct Entry {
        const Json* item;
        QCollatorSortKey title;
        std::string text; // title, user name, notes and sites, joined with spaces, folded, in UTF-8
        std::string kind;
        QString folderId;
        QString collection;
        bool shared;
        bool deleted;
        bool favorite;
    };
    static Entry entryOf(const Json& item, bool shared);
    bool inFolder(const Entry& entry) const;
    void order();

    Json m_personal = Json::array();
    Json m_shared = Json::array();
    Json m_folders = Json::array();
    QSet<QString> m_folderIds;
    std::vector<Entry> m_entries; // personal entries, then shared ones
    std::vector<int> m_byTitle;   // positions in m_entries, sorted by title
};
