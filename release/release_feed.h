#pragma once
// The feed the update framework reads: the newest release with its notes in Portuguese and one
// signed download per architecture. It is published as "feed.json" beside "feed.json.sig", the
// Base64 Ed25519 signature of its exact bytes (see release_signing.h):
//
//   {"version": "0.2.0", "build": "7", "sequence": 12, "expires": "2027-01-15T12:00:00Z", "notes": "…",
//    "downloads": {"x86_64": {"file": "ferrovane-0.2.0-7-x86_64.tar.gz", "size": 123, "signature": "…"}}}
//
// "file" is a name beside the feed; architectures are named as QSysInfo::currentCpuArchitecture() names them.
// "sequence" grows by one with every publication and "expires" is a UTC time: together, signed with
// the rest, they keep a site from serving an older signed feed again, or the same one for ever.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

struct ReleaseDownload {
    QString file;
    qint64 size = 0;
    QByteArray signature; // Ed25519, over release_signing::downloadMessage
};

struct ReleaseFeed {
    // Where the feed and its downloads sit, below the product website.
    static constexpr const char* kSiteFolder = "updates/linux";
    static constexpr const char* kFileName = "feed.json";
    static constexpr const char* kSignatureFileName = "feed.json.sig";
    // The largest archive a feed may announce.
    static constexpr qint64 kLargestDownload = 512LL * 1024 * 1024;

    QString version;
    QString build;
    QString notes;
    QMap<QString, ReleaseDownload> downloads;
    // Absent only in feeds published before they existed; the update framework refuses those.
    std::optional<quint64> sequence; // from 1
    std::optional<QDateTime> expires; // UTC, to whole seconds

    // Reads a feed; anything malformed is a MessageFailure.
    static ReleaseFeed parse(const QByteArray& json);
    QByteArray toJson() const;
    // A time as "expires" holds it: "2027-01-15T12:00:00Z".
    static QString formatTime(const QDateTime& time);
};
