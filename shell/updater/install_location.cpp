#include "shell/updater/install_location.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The files the system's package manager installed from the ferrovane package.
const QString kPackageFileList = QStringLiteral("/var/lib/dpkg/info/ferrovane.list");

// Whether this user owns the folder and may change it; writableByOthers tells whether the group
// or everyone may change it too.
bool ownedByThisUser(const QString& folder, bool& writableByOthers) {
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        ::access(path.constData(), W_OK) != 0)
        return false;
    writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return true;
}

// Whether the package manager installed the folder, as it did for root if root runs the app.
bool installedByThePackageManager(const QString& folder) {
    QFile list(kPackageFileList);
    if (!list.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = QFile::encodeName(folder);
    while (!list.atEnd()) {
        if (list.readLine().trimmed() == line) return true;
    }
    return false;
}
} // namespace

InstallLocation InstallLocation::of(const QString& programFolder) {
    InstallLocation location;
    location.m_programFolder = QFileInfo(programFolder).canonicalFilePath();
    location.m_releasesFolder = QFileInfo(location.m_programFolder).path();
    const QFileInfo link(location.currentLink());
    if (!link.isSymLink() || link.canonicalFilePath() != location.m_programFolder) return location;
    bool writableByOthers = false;
    const bool ours = ownedByThisUser(location.m_releasesFolder, writableByOthers) &&
                      !installedByThePackageManager(location.m_releasesFolder);
    location.m_kind = !ours ? Kind::System : writableByOthers ? Kind::WritableByOthers : Kind::SelfUpdating;
    return location;
}

QString InstallLocation::releaseFolderName(const QString& version, const QString& build) {
    return version + QLatin1Char('-') + build;
}

QString InstallLocation::currentLink() const {
    return QDir(m_releasesFolder).filePath(QString::fromLatin1(kCurrentLink));
}

QString InstallLocation::currentProgram() const {
    return QDir(currentLink()).filePath(QString::fromLatin1(kProgramName));
}
