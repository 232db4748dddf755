#pragma once
// Where the running copy is installed, and whether the update framework may replace it. An
// installation keeps each release in a folder of its own, named "VERSION-BUILD", beside a
// "current" link to the one in use, so switching releases is one rename of that link:
//
//   PREFIX/bin/ferrovane -> ../lib/ferrovane/current/ferrovane
//   PREFIX/lib/ferrovane/current -> 0.2.0-7
//   PREFIX/lib/ferrovane/0.2.0-7/ (ferrovane, libferrovane-app.so, release.json)
//
// The framework updates only installations that belong to the person running it; one owned by
// another account, or installed by the system's package manager, is the package manager's to update.
// One whose releases folder the group or everyone may write into is refused: another account could
// put its own program there, under the name the next start runs.

#include <QString>

class InstallLocation {
public:
    enum class Kind {
        SelfUpdating,     // an installation this user owns, and nobody else may change
        WritableByOthers, // an installation this user owns whose releases folder others may write into
        System,       // an installation of the system's, updated by its package manager
        NotInstalled, // a program that does not run from an installation (a build folder)
    };

    static constexpr const char* kCurrentLink = "current";
    static constexpr const char* kProgramName = "ferrovane";

    // The installation that programFolder (the running program's own folder) belongs to.
    static InstallLocation of(const QString& programFolder);
    // The folder name of a release.
    static QString releaseFolderName(const QString& version, const QString& build);

    Kind kind() const { return m_kind; }
    const QString& releasesFolder() const { return m_releasesFolder; }
    const QString& programFolder() const { return m_programFolder; }
    QString currentLink() const;
    // The program a relaunch starts: the current release's, through the link.
    QString currentProgram() const;

private:
    Kind m_kind = Kind::NotInstalled;
    QString m_releasesFolder;
    QString m_programFolder;
};
