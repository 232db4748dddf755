/*
 * Stores the connected browsers as one JSON array on disk and keeps no copy in memory. contains()
 * reads the file through list(), while add() and remove() read it, edit the array and hand the
 * whole of it to write(). An entry list() does not accept is left out of its result, so the next
 * successful change drops it from the file too.
 */
#include "bridge/paired_browsers.h"

#include "core/failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// jsonMember gives null for a missing member or an entry that is no object, so an odd entry fails
// here without throwing. The lookups of entry["public_key"] below rely on this check having
// passed.
bool isBrowser(const Json& entry) {
    return jsonMember(entry, "public_key").is_string() && jsonMember(entry, "name").is_string() &&
           jsonMember(entry, "connected_at").is_number_integer();
}

// The browsers other than the one with this key.
Json without(Json browsers, const QString& publicKey) {
    const std::string key = publicKey.toStdString();
    browsers.erase(std::remove_if(browsers.begin(), browsers.end(),
                                  [&key](const Json& entry) { return entry["public_key"] == key; }),
                   browsers.end());
    return browsers;
}

} // namespace

PairedBrowsers::PairedBrowsers(const QString& supportDirectory)
    : m_file(QDir(supportDirectory).filePath(QStringLiteral("browsers.json"))) {}

Json PairedBrowsers::list() const {
    QFile file(m_file);
    Json browsers = Json::array();
    if (!file.open(QIODevice::ReadOnly)) return browsers;
    const QByteArray text = file.readAll();
    try {
        const Json stored = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (!stored.is_array()) return browsers;
        for (const Json& entry : stored)
            if (isBrowser(entry)) browsers.push_back(entry);
    } catch (const Failure&) {
    }
    return browsers;
}

bool PairedBrowsers::contains(const QString& publicKey) const {
    const std::string key = publicKey.toStdString();
    for (const Json& entry : list())
        if (entry["public_key"] == key) return true;
    return false;
}

bool PairedBrowsers::add(const QString& publicKey, const QString& name, qint64 connectedAtMs) {
    // Taking a known key out first leaves one entry for it, now at the end of the list.
    Json browsers = without(list(), publicKey);
    browsers.push_back(
        Json{{"public_key", publicKey.toStdString()}, {"name", name.toStdString()}, {"connected_at", connectedAtMs}});
    return write(browsers);
}

bool PairedBrowsers::remove(const QString& publicKey) {
    // An unknown key still rewrites the file, and the answer is true when that write succeeds.
    return write(without(list(), publicKey));
}

bool PairedBrowsers::write(const Json& browsers) const {
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath())) return false;
    // The text goes to a temporary file that replaces the old one at commit(), so a failed write
    // leaves the earlier list in place.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = dumpJson(browsers);
    file.write(text.data(), static_cast<qint64>(text.size()));
    // commit() also fails when an earlier write() did, which is why that result is not checked
    // above.
    return file.commit();
}
