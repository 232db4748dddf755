/*
 * Works out where the bridge's socket lives and readies the folder around it, creating the folder
 * or tightening one that is already there.
 */
#include "bridge/bridge_address.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString bridgeSocketPath(const QString& appIdentifier) {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("ferrovane/%1.sock").arg(appIdentifier));
}

bool prepareBridgeFolder(const QString& socketPath) {
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath());
    // A folder left by an earlier run is fine here, since the checks below judge it. Only the last
    // level is made, so the runtime directory must exist.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    // lstat: a link planted in its place is refused rather than followed.
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    return (status.st_mode & 0777) == 0700 || ::chmod(folder.constData(), 0700) == 0;
}
