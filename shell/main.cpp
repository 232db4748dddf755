// The ferrovane program: the application loop, the delegate and the main window.

#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "shell/updater/relaunch.h"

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
        AppDelegate delegate(app);
        MainWindow window;
        delegate.restore(window);
        window.show();
        result = QApplication::exec();
    }
    relaunch::performIfRequested(arguments.data());
    return result;
}
