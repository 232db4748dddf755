#pragma once
// The commands, each a coroutine over the CLI's session that ends with a CliFailure when it does
// not succeed. Results go to standard output, everything else to standard error.

#include "cli/command_line.h"

#include <QCoro/QCoroTask>

class CliSession;

// account_commands.cpp
QCoro::Task<void> loginCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> logoutCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> statusCommand(CliSession& cli, Invocation invocation);

// read_commands.cpp
QCoro::Task<void> listCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> showCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> codeCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> generateCommand(CliSession& cli, Invocation invocation);

// write_commands.cpp
QCoro::Task<void> addCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> editCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> removeCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> restoreCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> syncCommand(CliSession& cli, Invocation invocation);

// transfer_commands.cpp
QCoro::Task<void> importCommand(CliSession& cli, Invocation invocation);
QCoro::Task<void> exportCommand(CliSession& cli, Invocation invocation);

// cli_shell.cpp's command
QCoro::Task<void> shellCommand(CliSession& cli, Invocation invocation);

// Runs the command invocation names.
QCoro::Task<void> runCommand(CliSession& cli, Invocation invocation);
