#include "release/tool/publish_command.h"

#include "crypto/base64.h"
#include "release/bundle_info.h"
#include "release/release_archive.h"
#include "release/release_feed.h"
#include "release/release_signing.h"
#include "release/release_version.h"
#include "release/tool/options.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <iostream>

namespace {

// How long a feed stays valid by default: the apps refuse it afterwards, so a site that stops
// publishing, or serves an old feed, shows within this time. Publish again before it ends.
constexpr int kDefaultValidDays = 30;
constexpr int kLongestValidDays = 366;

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

// The feed published there now, if any. One that cannot be read stops the publication: the new
// feed must be numbered above it, or the apps that have seen it would refuse the new one.
std::optional<ReleaseFeed> publishedFeed(const QString& feedPath) {
    if (!QFile::exists(feedPath)) return std::nullopt;
    try {
        return ReleaseFeed::parse(readFile(feedPath, 1024 * 1024));
    } catch (const MessageFailure& failure) {
        throw MessageFailure(QStringLiteral("o feed publicado em %1 não pôde ser lido (%2); sem o número dele "
                                            "não há como numerar o novo")
                                 .arg(feedPath, failure.text()));
    }
}

int validDays(const Options& options) {
    bool ok = false;
    const int days = options.valueOr("valid-days", QString::number(kDefaultValidDays)).toInt(&ok);
    if (!ok || days < 1 || days > kLongestValidDays)
        throw MessageFailure(QStringLiteral("--valid-days espera um número de 1 a %1").arg(kLongestValidDays));
    return days;
}

} // namespace

int runPublish(const QStringList& arguments) {
    const Options options(arguments, {"key", "site", "program-folder", "notes", "architecture", "valid-days"});
    const ReleaseKey key = ReleaseKey::load(options.required("key"));
    const QString programFolder = options.required("program-folder");
    const BundleInfo bundle = BundleInfo::read(programFolder);
    if (!ReleaseVersion::parse(bundle.version, bundle.build))
        throw MessageFailure(
            QStringLiteral("%1/%2 não tem versão e build válidos").arg(programFolder, BundleInfo::kFileName));
    const QString architecture = options.valueOr("architecture", QSysInfo::currentCpuArchitecture());
    const QString notes = QString::fromUtf8(readFile(options.required("notes"), 64 * 1024)).trimmed();
    const int days = validDays(options);

    const QDir folder(QDir(options.required("site")).filePath(QString::fromLatin1(ReleaseFeed::kSiteFolder)));
    if (!QDir().mkpath(folder.path()))
        throw MessageFailure(QStringLiteral("não foi possível criar %1").arg(folder.path()));
    const QString fileName =
        QStringLiteral("ferrovane-%1-%2-%3.tar.gz").arg(bundle.version, bundle.build, architecture);
    const QString feedPath = folder.filePath(QString::fromLatin1(ReleaseFeed::kFileName));
    const std::optional<ReleaseFeed> published = publishedFeed(feedPath);
    const QString archive = folder.filePath(fileName);
    QFile::remove(archive);
    release_archive::pack(programFolder, archive);
    QFile archiveFile(archive);
    const std::optional<QByteArray> digest =
        archiveFile.open(QIODevice::ReadOnly) ? release_signing::fileDigest(archiveFile) : std::nullopt;
    if (!digest) throw MessageFailure(QStringLiteral("não foi possível ler %1").arg(archive));
    const qint64 size = archiveFile.size();

    // A feed of the same release keeps its downloads for other architectures.
    const bool sameRelease = published && published->version == bundle.version && published->build == bundle.build;
    ReleaseFeed feed = sameRelease ? *published : ReleaseFeed{bundle.version, bundle.build, notes, {}, {}, {}};
    feed.notes = notes;
    feed.sequence = (published ? published->sequence.value_or(0) : 0) + 1;
    feed.expires = QDateTime::currentDateTimeUtc().addDays(days);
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
