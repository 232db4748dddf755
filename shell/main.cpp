// The ferrovane program: the application loop, the delegate and the main window.

#include "shell/app_delegate.h"
#include "core/settings.h"
#include "shell/main_window.h"
#include "shell/quit_on_signal.h"
#include "shell/updater/relaunch.h"

#include <QDir>

#include <QApplication>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <vector>

namespace {
// A core file would hold the vault key and decrypted entries.
void disableCoreDumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
} // namespace

int main(int argc, char** argv) {
    disableCoreDumps();
    // QApplication takes its own options out of argv; a relaunch passes on all of them.
    std::vector<char*> arguments(argv, argv + argc + 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Ferrovane"));
        QApplication::setOrganizationName(QStringLiteral("Ferrovane"));
        quitOnTerminationSignals(app);
        AppDelegate delegate(app);
        MainWindow window;
        // In the data folder: two instances with folders of their own keep windows of their own.
        delegate.restore(window,
                         QDir(AppSettings::forThisBuild().supportDirectory).filePath(QStringLiteral("window.ini")));
        window.show();
        result = QApplication::exec();
    }
    relaunch::performIfRequested(arguments.data());
    return result;
}
