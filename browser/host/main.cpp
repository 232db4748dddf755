// ferrovane-browser-host: the browser starts it for the extension (with the extension's origin or
// manifest as arguments, which it does not need); `--install` and `--uninstall` add and remove the
// browsers' manifests for this account.

#include "bridge/bridge_address.h"
#include "bridge/bridge_frames.h"
#include "bridge/browser_manifests.h"
#include "byte_relay.h"
#include "core/failures.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int installOrUninstall(const QString& appIdentifier, bool install) {
    try {
        const QStringList files = install
                                      ? installBrowserManifests(appIdentifier, QCoreApplication::applicationFilePath())
                                      : uninstallBrowserManifests(appIdentifier);
        for (const QString& file : files)
            std::printf("%s\n", QFile::encodeName(file).constData());
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.text().toLocal8Bit().constData());
        return 1;
    }
}

// Tells the extension why nothing answers, in the framing it reads.
int tellUnavailable() {
    const QByteArray frame = bridgeFrame(
        Json{{"type", "error"},
             {"reason", "unavailable"},
             {"message", "Abra o Ferrovane e ligue a integração com o navegador em \"Integração com o navegador\"."}});
    return ::write(STDOUT_FILENO, frame.constData(), static_cast<size_t>(frame.size())) == frame.size() ? 1 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString appIdentifier = AppSettings::forThisBuild().appIdentifier;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--install")}) return installOrUninstall(appIdentifier, true);
    if (arguments == QStringList{QStringLiteral("--uninstall")}) return installOrUninstall(appIdentifier, false);

    // A closed side shows as a failed write, which ends the relay, rather than as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray path = QFile::encodeName(bridgeSocketPath(appIdentifier));
    const int socket = connectLocalSocket(path.constData());
    if (socket < 0) return tellUnavailable();
    relayBytes(STDIN_FILENO, STDOUT_FILENO, socket);
    ::close(socket);
    return 0;
}
