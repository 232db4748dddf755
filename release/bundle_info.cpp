/*
 * Reads two texts from a small JSON file in a folder; a file that cannot be opened or is too large
 * gives a default BundleInfo.
 */
#include "release/bundle_info.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The file is a few dozen bytes; a larger one is not ours.
constexpr qint64 kLargestFile = 64 * 1024;

QString textMember(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}
} // namespace

BundleInfo BundleInfo::read(const QString& folder) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(kFileName)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) return {};
    // Content that does not parse, or is an array, becomes an empty object, so both texts come out
    // empty.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return {textMember(object, "version"), textMember(object, "build")};
}
