// ferrovane-cli: the vault from a terminal and from scripts, over the same session as the window.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/failures.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <optional>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// A core file would hold the vault key and decrypted entries.
void disableCoreDumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

int report(ExitStatus status, const QString& text) {
    if (!text.isEmpty()) terminal::message(text);
    return static_cast<int>(status);
}

// Runs the command and ends the event loop with its exit status.
QCoro::Task<void> execute(CliSession& cli, Invocation invocation) {
    int status = 0;
    try {
        co_await runCommand(cli, std::move(invocation));
    } catch (const CliFailure& failure) {
        status = report(failure.status(), failure.text());
    } catch (const Failure& failure) {
        status = report(ExitStatus::Failed, failure.text());
    } catch (const std::exception&) {
        status = report(ExitStatus::Failed, unexpectedFailureText());
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char** argv) {
    disableCoreDumps();
    QCoreApplication app(argc, argv);
    // The same names as the window's, so both find the same data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Ferrovane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ferrovane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FV_VERSION));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const int sodium = sodium_init();
    if (sodium != 0 && sodium != 1) return report(ExitStatus::Failed, unexpectedFailureText());

    Invocation invocation;
    try {
        invocation = parseCommandLine(QCoreApplication::arguments());
    } catch (const CliFailure& failure) {
        return report(failure.status(), failure.text());
    }
    if (invocation.command() == u"help") {
        terminal::result(invocation.helpText().trimmed());
        return 0;
    }

    static const VaultCrypto crypto;
    CliSession cli(crypto, AppSettings::forThisBuild());
    std::optional<QCoro::Task<void>> running;
    // Started inside the event loop, so that the end of a command that never waits still ends it.
    QTimer::singleShot(0, &app, [&] { running.emplace(execute(cli, invocation)); });
    return QCoreApplication::exec();
}
