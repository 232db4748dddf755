/*
 * Takes a release from download file to current release, all inside the releases folder.
 * newDownload opens the file to fill, place unpacks it into a staging folder, checks it and
 * renames it to its final name, and makeCurrent then points the current link at the folder that
 * place returned. The name prefixes tie these steps to prune, which removes entries that carry
 * one, so prune must not run while an update is in progress.
 */
#include "shell/updater/release_installer.h"

#include "core/failures.h"
#include "release/bundle_info.h"
#include "release/release_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <unistd.h>

namespace {

// Names of what an update in progress leaves in the releases folder until it ends.
const QString kStagingPrefix = QStringLiteral(".staging-");
const QString kDownloadPrefix = QStringLiteral(".download-");
const QString kLinkPrefix = QStringLiteral(".current-");

MessageFailure notTheAnnouncedRelease() {
    return MessageFailure(QStringLiteral("O pacote baixado não corresponde à versão anunciada. Nada foi instalado."));
}

MessageFailure cannotInstall() {
    return MessageFailure(QStringLiteral("Não foi possível instalar a atualização na pasta do Ferrovane."));
}

QString uniqueName(const QString& prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The unpacked folder must hold the release's files as plain files, and say it is the release announced.
void checkUnpacked(const QString& folder, const QString& version, const QString& build) {
    QStringList found;
    // Hidden and System bring in dot files, broken links and special files, which would otherwise
    // slip past the comparison below.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // isFile follows links, so a link to a plain file would pass it; hence the separate
        // isSymLink test. Folders are refused too, so one level is all there is to list.
        if (entry.isSymLink() || !entry.isFile()) throw notTheAnnouncedRelease();
        found.append(entry.fileName());
    }
    found.sort();
    QStringList expected = ReleaseInstaller::releaseFiles();
    expected.sort();
    if (found != expected) throw notTheAnnouncedRelease();
    const BundleInfo bundle = BundleInfo::read(folder);
    if (bundle.version != version || bundle.build != build) throw notTheAnnouncedRelease();
}

} // namespace

const QStringList& ReleaseInstaller::releaseFiles() {
    static const QStringList files{QString::fromLatin1(InstallLocation::kProgramName),
                                   QStringLiteral("libferrovane-app.so"), QString::fromLatin1(BundleInfo::kFileName)};
    return files;
}

std::unique_ptr<QFile> ReleaseInstaller::newDownload() const {
    auto file = std::make_unique<QFile>(QDir(m_location.releasesFolder()).filePath(uniqueName(kDownloadPrefix)));
    if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw cannotInstall();
    return file;
}

QCoro::Task<QString> ReleaseInstaller::place(QFile* archive, QString version, QString build) const {
    QDir releases(m_location.releasesFolder());
    // Staging inside the releases folder keeps the later rename on one file system. QTemporaryDir
    // deletes the folder when a throw leaves this coroutine.
    QTemporaryDir staging(releases.filePath(kStagingPrefix + QStringLiteral("XXXXXX")));
    if (!staging.isValid()) throw cannotInstall();
    co_await release_archive::unpack(archive, staging.path());
    checkUnpacked(staging.path(), version, build);
    // QTemporaryDir creates its folder for the owner alone (0700); this makes it 0755 before it
    // gets its final name.
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(QDir(staging.path()).filePath(QString::fromLatin1(InstallLocation::kProgramName)),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther);

    const QString target = releases.filePath(InstallLocation::releaseFolderName(version, build));
    // This must come before the removal below, which would otherwise delete the running release.
    // For a target that does not exist, canonicalFilePath is empty.
    if (QFileInfo(target).canonicalFilePath() == m_location.programFolder()) throw cannotInstall();
    // A folder of the same name is what an earlier, unfinished attempt left: it is not in use.
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively()) throw cannotInstall();
    if (!releases.rename(QFileInfo(staging.path()).fileName(), QFileInfo(target).fileName())) throw cannotInstall();
    // Only after the rename: until then a failure must still delete the staging folder, and
    // afterwards its old path names nothing.
    staging.setAutoRemove(false);
    co_return target;
}

void ReleaseInstaller::makeCurrent(const QString& releaseFolder) const {
    const QDir releases(m_location.releasesFolder());
    // A new link under a temporary name, renamed over the old one: rename(2) replaces it atomically.
    const QString link = releases.filePath(uniqueName(kLinkPrefix));
    // The link holds just the folder's name, resolved from where the link lies: a path ending in
    // releases/R gives the target R.
    const QByteArray target = QFile::encodeName(QFileInfo(releaseFolder).fileName());
    if (::symlink(target.constData(), QFile::encodeName(link).constData()) != 0) throw cannotInstall();
    if (std::rename(QFile::encodeName(link).constData(), QFile::encodeName(m_location.currentLink()).constData()) !=
        0) {
        QFile::remove(link);
        throw cannotInstall();
    }
}

void ReleaseInstaller::prune() const {
    const QDir releases(m_location.releasesFolder());
    const QString current = QFileInfo(m_location.currentLink()).canonicalFilePath();
    const QFileInfoList entries =
        releases.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(InstallLocation::kCurrentLink)) continue;
        const bool leftover =
            name.startsWith(kStagingPrefix) || name.startsWith(kDownloadPrefix) || name.startsWith(kLinkPrefix);
        const bool release =
            !entry.isSymLink() && entry.isDir() &&
            QFileInfo::exists(QDir(entry.filePath()).filePath(QString::fromLatin1(BundleInfo::kFileName)));
        const QString path = entry.isSymLink() ? entry.absoluteFilePath() : entry.canonicalFilePath();
        // A folder named .staging-ab12 goes even without a bundle file; a release folder goes
        // unless it is current or running; a folder with neither mark stays.
        if (!leftover && (!release || path == current || path == m_location.programFolder())) continue;
        // isDir follows links, so without the second test a link to a folder would get that
        // folder's contents deleted.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}
