#include "release/tool/publish_command.h"

#include "crypto/base64.h"
#include "release/bundle_info.h"
#include "release/release_archive.h"
#include "release/release_feed.h"
#include "release/release_signing.h"
#include "release/release_version.h"
#include "release/tool/options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <iostream>

namespace {

QByteArray readFile(const QString& path, qint64 largest) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest)
        throw MessageFailure(QStringLiteral("não foi possível ler %1").arg(path));
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw MessageFailure(QStringLiteral("não foi possível gravar %1").arg(path));
}

// The feed already published there, when it is one of this same release.
std::optional<ReleaseFeed> sameRelease(const QString& feedPath, const BundleInfo& bundle) {
    if (!QFile::exists(feedPath)) return std::nullopt;
    try {
        ReleaseFeed feed = ReleaseFeed::parse(readFile(feedPath, 1024 * 1024));
        if (feed.version == bundle.version && feed.build == bundle.build) return feed;
    } catch (const MessageFailure&) {
    }
    return std::nullopt;
}

} // namespace

int runPublish(const QStringList& arguments) {
    const Options options(arguments, {"key", "site", "program-folder", "notes", "architecture"});
    const ReleaseKey key = ReleaseKey::load(options.required("key"));
    const QString programFolder = options.required("program-folder");
    const BundleInfo bundle = BundleInfo::read(programFolder);
    if (!ReleaseVersion::parse(bundle.version, bundle.build))
        throw MessageFailure(
            QStringLiteral("%1/%2 não tem versão e build válidos").arg(programFolder, BundleInfo::kFileName));
    const QString architecture = options.valueOr("architecture", QSysInfo::currentCpuArchitecture());
    const QString notes = QString::fromUtf8(readFile(options.required("notes"), 64 * 1024)).trimmed();

    const QDir folder(QDir(options.required("site")).filePath(QString::fromLatin1(ReleaseFeed::kSiteFolder)));
    if (!QDir().mkpath(folder.path()))
        throw MessageFailure(QStringLiteral("não foi possível criar %1").arg(folder.path()));
    const QString fileName =
        QStringLiteral("ferrovane-%1-%2-%3.tar.gz").arg(bundle.version, bundle.build, architecture);
    const QString archive = folder.filePath(fileName);
    QFile::remove(archive);
    release_archive::pack(programFolder, archive);
    const std::optional<QByteArray> digest = release_signing::fileDigest(archive);
    if (!digest) throw MessageFailure(QStringLiteral("não foi possível ler %1").arg(archive));
    const qint64 size = QFileInfo(archive).size();

    const QString feedPath = folder.filePath(QString::fromLatin1(ReleaseFeed::kFileName));
    ReleaseFeed feed = sameRelease(feedPath, bundle).value_or(ReleaseFeed{bundle.version, bundle.build, notes, {}});
    feed.notes = notes;
    feed.downloads.insert(architecture, {fileName, size,
                                         key.sign(release_signing::downloadMessage(bundle.version, bundle.build,
                                                                                   architecture, size, *digest))});
    const QByteArray json = feed.toJson();
    // The signature first: a reader that sees the new feed with the old signature refuses it and
    // tries again later, rather than trusting anything half-published.
    writeFile(folder.filePath(QString::fromLatin1(ReleaseFeed::kSignatureFileName)),
              toBase64(key.sign(release_signing::feedMessage(json))).toLatin1() + '\n');
    writeFile(feedPath, json);
    std::cout << "publicado: " << archive.toStdString() << std::endl;
    return 0;
}
