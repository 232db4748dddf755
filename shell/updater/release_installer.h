#pragma once
// Installs a verified release beside the running copy and makes it the current one with one atomic
// rename of the "current" link, so a start at any moment finds either the old release or the new
// one, whole. Leftovers of earlier updates are cleared at the next start.

#include "shell/updater/install_location.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class QFile;

class ReleaseInstaller {
public:
    // The files a release folder holds, and nothing else.
    static const QStringList& releaseFiles();

    explicit ReleaseInstaller(InstallLocation location)
        : m_location(std::move(location)) {}

    // A new, empty file for a download, in the releases folder, open for reading and writing and
    // readable by this user alone. Throws MessageFailure when it cannot be made.
    std::unique_ptr<QFile> newDownload() const;
    // Unpacks the open archive (the very file whose signature was checked) into a folder of its
    // own beside the running copy, checks that it holds exactly the release announced, and returns
    // that folder. Nothing in use is touched; on failure (a MessageFailure) nothing is left behind.
    QCoro::Task<QString> place(QFile* archive, QString version, QString build) const;
    // Makes a placed release folder the current release. Throws MessageFailure when it cannot.
    void makeCurrent(const QString& releaseFolder) const;
    // Removes release folders other than the current and the running one, and what unfinished
    // updates left behind. Anything else in the releases folder stays.
    void prune() const;

private:
    InstallLocation m_location;
};
