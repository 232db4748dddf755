#pragma once
// The browsers the person connected, in "browsers.json" of the app's data folder: each browser
// profile's public key, the name it gave and when it was connected. Nothing in it is secret (a
// browser proves it holds the key by the messages it seals), but only the person may write it.

#include "core/json.h"

#include <QString>

class PairedBrowsers {
public:
    explicit PairedBrowsers(const QString& supportDirectory);

    // [{"public_key", "name", "connected_at"}] in the order they were connected; an unreadable
    // file reads as none, so a browser is asked again rather than trusted.
    Json list() const;
    bool contains(const QString& publicKey) const;
    // Remembers a browser (again, with a new name and time, when its key is known). False when the
    // file could not be written.
    [[nodiscard]] bool add(const QString& publicKey, const QString& name, qint64 connectedAtMs);
    [[nodiscard]] bool remove(const QString& publicKey);

private:
    [[nodiscard]] bool write(const Json& browsers) const;

    QString m_file;
};
