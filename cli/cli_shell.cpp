/*
 * Keeps one session open and runs typed lines as commands until a line or the end of input stops
 * it. Each line passes the idle check first, then the shell's own words, then the same parser and
 * dispatcher as the program's command line. A failing command prints its message and the loop goes
 * on; leaving the loop locks the vault.
 */
#include "cli/cli_shell.h"

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/failures.h"

#include <QCoro/QCoroSignal>
#include <QProcess>
#include <QSocketNotifier>
#include <chrono>

namespace {

// Commands that belong outside: they change which account the shell's session is.
bool outsideOnly(const QString& command) {
    return command == u"login" || command == u"logout" || command == u"shell";
}

} // namespace

CliShell::CliShell(CliSession& cli, NextLine nextLine, WallClock clock)
    : m_cli(cli)
    , m_nextLine(std::move(nextLine))
    , m_clock(std::move(clock)) {}

QCoro::Task<void> CliShell::run() {
    co_await m_cli.openVault();
    // Idle time counts from here, after the opening, so the time spent typing the PIN is not part
    // of it.
    m_lastCommand = m_clock();
    m_cli.session().touch();
    terminal::message(QStringLiteral("Cofre aberto. \"lock\" bloqueia, \"exit\" sai."));
    for (;;) {
        std::optional<QString> line = co_await m_nextLine();
        if (!line || !co_await runLine(std::move(*line))) break;
    }
    m_cli.session().lock();
}

QCoro::Task<bool> CliShell::runLine(QString line) {
    // Splits with quotes respected: show "Banco do Brasil" gives two words, not four.
    const QStringList words = QProcess::splitCommand(line);
    // A blank line returns before m_lastCommand is updated, so pressing Enter does not put off the
    // idle lock.
    if (words.isEmpty()) co_return true;
    // Time spent waiting for this line counts: the lock comes before the command, not after it.
    const qint64 idle = m_clock() - m_lastCommand;
    // The key is checked too, so a vault that is already locked isn't locked and announced again.
    if (m_cli.state().hasVaultKey() && idle >= std::chrono::milliseconds(VaultSession::kIdlePeriod).count()) {
        m_cli.session().lock();
        terminal::message(QStringLiteral("Cofre bloqueado após 5 minutos sem uso."));
    }
    const QString& first = words.front();
    if (first == u"exit" || first == u"quit") co_return false;
    if (first == u"lock") {
        m_cli.session().lock();
        terminal::message(QStringLiteral("Cofre bloqueado."));
        co_return true;
    }
    try {
        // The parser skips the first item as the program's name, so one is put in front of the
        // typed words.
        Invocation invocation = parseCommandLine(QStringList{QStringLiteral("ferrovane-cli")} + words);
        if (invocation.command() == u"help")
            terminal::result(invocation.helpText().trimmed() + QStringLiteral("\n\nNo shell: lock, exit."));
        else if (outsideOnly(invocation.command()))
            terminal::message(QStringLiteral("Use \"%1\" fora do shell.").arg(invocation.command()));
        else
            co_await runCommand(m_cli, std::move(invocation));
    } catch (const CliFailure& failure) {
        // Some failures carry only an exit status, as status does when signed out; they would
        // print an empty line.
        if (!failure.text().isEmpty()) terminal::message(failure.text());
    } catch (const Failure& failure) {
        terminal::message(failure.text());
    }
    // Reached after a failed command as well. Taking the time at the end keeps a long-running
    // command from counting as idle.
    m_lastCommand = m_clock();
    m_cli.session().touch();
    co_return true;
}

QCoro::Task<std::optional<QString>> CliShell::terminalLine() {
    terminal::prompt(QStringLiteral("ferrovane> "));
    // Reading starts only once input is waiting, so timers such as the session's idle lock still
    // run at the prompt.
    QSocketNotifier readable(terminal::answerDescriptor(), QSocketNotifier::Read);
    co_await qCoro(&readable, &QSocketNotifier::activated);
    co_return terminal::readAnswer();
}

QCoro::Task<void> shellCommand(CliSession& cli, Invocation) {
    CliShell shell(cli, &CliShell::terminalLine);
    co_await shell.run();
}
