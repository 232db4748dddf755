// The ferrovane program: the application loop, the delegate and the main window.

#include "shell/app_delegate.h"
#include "shell/main_window.h"

#include <QApplication>
#include <sys/prctl.h>
#include <sys/resource.h>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrovane"));
    QApplication::setOrganizationName(QStringLiteral("Ferrovane"));
    AppDelegate delegate(app);
    MainWindow window;
    delegate.restore(window);
    window.show();
    return QApplication::exec();
}
