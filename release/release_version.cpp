/*
 * Turns version and build texts into numbers that can be compared, so that "0.10.2" is not ordered
 * as text.
 */
#include "release/release_version.h"

#include <QRegularExpression>

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString& version, const QString& build) {
    // Nine digits reach at most 999999999, which fits the int of a version segment, and 18 digits
    // fit a quint64, so neither conversion below can overflow.
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    static const QRegularExpression buildPattern(QStringLiteral("^[0-9]{1,18}$"));
    if (!versionPattern.match(version).hasMatch() || !buildPattern.match(build).hasMatch()) return std::nullopt;
    return ReleaseVersion{QVersionNumber::fromString(version), build.toULongLong()};
}

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
    const int byVersion = QVersionNumber::compare(version, other.version);
    if (byVersion != 0) return byVersion < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return build <=> other.build;
}
