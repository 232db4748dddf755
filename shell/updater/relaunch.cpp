#include "shell/updater/relaunch.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

namespace relaunch {

namespace {
QString& requested() {
    static QString program;
    return program;
}
} // namespace

void request(const QString& program) {
    requested() = program;
    QCoreApplication::quit();
}

void performIfRequested(char** argv) {
    if (requested().isEmpty()) return;
    const QByteArray program = QFile::encodeName(requested());
    // Nothing of this process's connections and files is for the new one; standard streams stay.
    ::close_range(3, ~0U, 0);
    argv[0] = const_cast<char*>(program.constData());
    ::execv(program.constData(), argv);
}

} // namespace relaunch
