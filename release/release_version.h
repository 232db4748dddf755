#pragma once
// The order of releases: by version number ("0.10.2" after "0.9.7"), then by build number.

#include <QString>
#include <QVersionNumber>
#include <compare>
#include <optional>

struct ReleaseVersion {
    QVersionNumber version;
    quint64 build = 0;

    // Both texts must be whole: dotted decimal numbers for the version, decimal digits for the build.
    static std::optional<ReleaseVersion> parse(const QString& version, const QString& build);

    std::strong_ordering operator<=>(const ReleaseVersion& other) const;
    bool operator==(const ReleaseVersion& other) const = default;
};
