/*
 * Finds the coroutine for a parsed command by name and awaits it, letting its failures pass to the
 * caller.
 */
#include "cli/commands.h"

#include "cli/exit_status.h"

#include <QHash>

QCoro::Task<void> runCommand(CliSession& cli, Invocation invocation) {
    using Command = QCoro::Task<void> (*)(CliSession&, Invocation);
    static const QHash<QString, Command> commands{
        {QStringLiteral("login"), loginCommand},     {QStringLiteral("logout"), logoutCommand},
        {QStringLiteral("status"), statusCommand},   {QStringLiteral("list"), listCommand},
        {QStringLiteral("show"), showCommand},       {QStringLiteral("code"), codeCommand},
        {QStringLiteral("generate"), generateCommand}, {QStringLiteral("add"), addCommand},
        {QStringLiteral("edit"), editCommand},       {QStringLiteral("rm"), removeCommand},
        {QStringLiteral("restore"), restoreCommand}, {QStringLiteral("sync"), syncCommand},
        {QStringLiteral("import"), importCommand},   {QStringLiteral("shell"), shellCommand},
           {QStringLiteral("export"), exportCommand},
    };
    // A name that isn't in the hash gives a null pointer, which the next line turns into a usage
    // failure. "help" has no entry, so callers must deal with it first, as the shell does.
    const Command command = commands.value(invocation.command());
    if (!command) throw CliFailure(ExitStatus::Usage, QStringLiteral("Comando desconhecido: %1").arg(invocation.command()));
    // The name has been read by now, so the invocation can be moved into the command.
    co_await command(cli, std::move(invocation));
}
