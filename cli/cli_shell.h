#pragma once
// `shell`: one vault opening for many commands. The vault stays open between commands until
// "lock", "exit", the end of input, or five minutes without a command (the window's idle rule),
// after which the next command asks for the PIN again.

#include "cli/cli_session.h"
#include "core/wall_clock.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class CliShell {
public:
    // The next line typed, nothing at the end of input.
    using NextLine = std::function<QCoro::Task<std::optional<QString>>()>;

    // clock is what the idle rule reads; the session's own idle timer locks too while a line is awaited.
    CliShell(CliSession& cli, NextLine nextLine, WallClock clock = systemWallClock);

    QCoro::Task<void> run();

    // The lines of the terminal, each asked with the shell's prompt; the event loop runs while it waits.
    static QCoro::Task<std::optional<QString>> terminalLine();

private:
    // Runs one line; false when it ends the shell.
    QCoro::Task<bool> runLine(QString line);

    CliSession& m_cli;
    NextLine m_nextLine;
    WallClock m_clock;
    qint64 m_lastCommand = 0;
};
