/*
 * Writes, lists and removes the manifests through which browsers find and start the host program.
 * One table of browser folders feeds all three operations, and manifestFile builds the path for
 * each, so uninstalling looks exactly where installing wrote. Listing and installing skip browsers
 * whose profile folder is missing.
 */
#include "bridge/browser_manifests.h"

#include "core/build_settings.h"
#include "core/failures.h"
#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

struct BrowserFolder {
    QString profileRoot; // exists when the browser has been used in this account
    QString manifestDir; // where it looks for native-messaging manifests
    bool firefox;
};

// Chromium and Chrome keep theirs under the configuration folder, for example
// ~/.config/chromium/NativeMessagingHosts, while Firefox's is looked for directly under the home
// folder.
QList<BrowserFolder> browserFolders() {
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QDir home(QDir::homePath());
    return {
        {config.filePath(QStringLiteral("chromium")), config.filePath(QStringLiteral("chromium/NativeMessagingHosts")),
         false},
        {config.filePath(QStringLiteral("google-chrome")),
         config.filePath(QStringLiteral("google-chrome/NativeMessagingHosts")), false},
        {home.filePath(QStringLiteral(".mozilla")), home.filePath(QStringLiteral(".mozilla/native-messaging-hosts")),
         true},
    };
}

QString manifestFile(const BrowserFolder& folder, const QString& appIdentifier) {
    return QDir(folder.manifestDir).filePath(browserHostName(appIdentifier) + QStringLiteral(".json"));
}

Json manifest(const QString& appIdentifier, const QString& hostProgram, bool firefox) {
    Json text{{"name", browserHostName(appIdentifier).toStdString()},
              {"description", "Ferrovane"},
              {"path", hostProgram.toStdString()},
              {"type", "stdio"}};
    // Firefox admits extensions by their id, Chromium and Chrome by their origin, which must end
    // in a slash.
    if (firefox) {
        text["allowed_extensions"] = Json::array({build_settings::kFirefoxExtensionId});
    } else {
        text["allowed_origins"] =
            Json::array({std::string("chrome-extension://") + build_settings::kChromiumExtensionId + "/"});
    }
    return text;
}

} // namespace

// Native messaging allows host names only a limited set of characters, so others become
// underscores: "org.Example.My-App" gives "org.example.my_app". Identifiers that differ only in
// case or in replaced characters share a name, and so a manifest file.
QString browserHostName(const QString& appIdentifier) {
    QString name = appIdentifier.toLower();
    for (QChar& c : name)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || c == u'.' || c == u'_')) c = u'_';
    return name;
}

QStringList browserManifestFiles(const QString& appIdentifier) {
    QStringList files;
    // Lists where a manifest belongs for each browser found, whether or not the file exists yet.
    for (const BrowserFolder& folder : browserFolders())
        if (QFileInfo(folder.profileRoot).isDir()) files << manifestFile(folder, appIdentifier);
    return files;
}

QStringList installBrowserManifests(const QString& appIdentifier, const QString& hostProgram) {
    QStringList written;
    for (const BrowserFolder& folder : browserFolders()) {
        if (!QFileInfo(folder.profileRoot).isDir()) continue;
        const QString file = manifestFile(folder, appIdentifier);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a browser never
        // reads half a manifest and a failed write leaves the old one intact.
        QSaveFile out(file);
        const std::string text = manifest(appIdentifier, hostProgram, folder.firefox).dump(2) + "\n";
        // The folder must be made before open, which creates the temporary file inside it. A
        // failure stops the loop with an exception, and manifests already written for earlier
        // browsers stay.
        if (!QDir().mkpath(folder.manifestDir) || !out.open(QIODevice::WriteOnly) ||
            out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !out.commit())
            throw MessageFailure(QStringLiteral("Não foi possível gravar %1.").arg(file));
        written << file;
    }
    // Finding no browser is a failure, so a returned list always has at least one file.
    if (written.isEmpty())
        throw MessageFailure(
            QStringLiteral("Nenhum navegador compatível (Chromium, Google Chrome, Firefox) foi encontrado."));
    return written;
}

QStringList uninstallBrowserManifests(const QString& appIdentifier) {
    QStringList removed;
    for (const BrowserFolder& folder : browserFolders()) {
        const QString file = manifestFile(folder, appIdentifier);
        // Removing a file that is not there simply fails, so no profile check is needed and the
        // result names only files really deleted.
        if (QFile::remove(file)) removed << file;
    }
    return removed;
}
