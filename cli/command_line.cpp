/*
 * Turns the program's arguments into an Invocation, driven by one table that holds each command's
 * summary, positional arguments and options. The same table feeds the general help and the parser
 * built for the chosen command. Help and version requests come back as the command "help" with the
 * text ready to print, while a wrong command line is thrown as CliFailure with the status Usage.
 * Nothing here prints or exits, which lets the shell parse its lines with the same code.
 */
#include "cli/command_line.h"

#include "cli/exit_status.h"

#include <QCoreApplication>
#include <vector>

namespace {

// One row of the table, filled in field order by the braces below. Names are read as Latin-1, but
// summaries and option descriptions as UTF-8, since they hold accented letters.
struct CommandDefinition {
    const char* name;
    const char* summary;
    std::vector<const char*> arguments; // positional arguments, all required
    std::vector<QCommandLineOption> options;
};

QCommandLineOption flag(const char* name, const char* description) {
    return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description));
}

// Naming the value is what makes QCommandLineOption expect one; an option made by flag() is a
// plain switch.
QCommandLineOption valued(const char* name, const char* description, const char* valueName) {
    return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description),
                              QString::fromLatin1(valueName));
}

// Built once, on the first call, and kept for the whole run, so the pointers findCommand() returns
// stay valid. A new command needs a row here and an entry in runCommand()'s hash: without the row
// it is refused as unknown, and without the entry it parses but cannot run.
const std::vector<CommandDefinition>& commands() {
    static const std::vector<CommandDefinition> table{
        {"login",
         "Entra na conta e salva o acesso deste aparelho com um PIN.",
         {},
         {valued("email", "E-mail da conta.", "E")}},
        {"logout", "Sai da conta e esquece o acesso salvo neste aparelho.", {}, {}},
        {"status", "Mostra a conta, o servidor e a última sincronização.", {}, {flag("json", "Resultado em JSON.")}},
        {"list",
         "Lista os acessos, sem segredos.",
         {},
         {valued("search", "Só os acessos que contêm este texto.", "Q"),
          valued("kind", "Só este tipo: login, card, identity ou note.", "K"),
          valued("folder", "Só os acessos desta pasta.", "F"), flag("favorites", "Só os favoritos."),
          flag("trash", "Os acessos da lixeira."), flag("json", "Resultado em JSON.")}},
        {"show",
         "Mostra um acesso; os segredos ficam ocultos sem --reveal.",
         {"ENTRY"},
         {valued("field", "Só o valor deste campo, numa linha.", "NAME"), flag("reveal", "Mostra os segredos."),
          flag("json", "Resultado em JSON.")}},
        {"code", "O código de uso único atual de um acesso.", {"ENTRY"}, {}},
        {"add",
         "Cria um acesso.",
         {},
         {valued("kind", "Tipo: login, card, identity ou note.", "K"), valued("title", "Nome do acesso.", "T"),
          valued("username", "Usuário.", "U"), valued("url", "Site (pode repetir).", "URL"),
          flag("generate", "Gera a senha."), flag("password-prompt", "Pede a senha no terminal."),
          valued("folder", "Pasta.", "F"), flag("note-stdin", "Lê as notas da entrada padrão.")}},
        {"edit",
         "Altera campos de um acesso.",
         {"ENTRY"},
         {valued("set", "Campo e valor (pode repetir); não aceita senhas.", "FIELD=VALUE"),
          flag("generate", "Gera uma nova senha."), flag("password-prompt", "Pede a nova senha no terminal.")}},
        {"rm", "Move um acesso para a lixeira.", {"ENTRY"}, {}},
        {"restore", "Restaura um acesso da lixeira.", {"ENTRY"}, {}},
        {"sync", "Sincroniza o cofre.", {}, {}},
        {"import",
         "Importa acessos de um CSV ou de uma exportação do Ferrovane.",
         {"FILE"},
         {flag("dry-run", "Só mostra a prévia; nada é gravado."), flag("yes", "Importa sem perguntar."),
          flag("json", "Prévia em JSON.")}},
        {"export",
         "Exporta o cofre para um arquivo só seu.",
         {},
         {valued("format", "encrypted (recomendado), json ou csv.", "FORMAT"),
          valued("output", "Arquivo a gravar.", "FILE")}},
        {"shell", "Mantém o cofre aberto entre comandos até lock, exit ou 5 minutos sem uso.", {}, {}},
        {"generate", "Gera uma senha com o gerador do cofre.", {}, {valued("length", "Número de caracteres.", "N")}},
    };
    return table;
}

// The match is exact and case-sensitive; null means there is no such command.
const CommandDefinition* findCommand(const QString& name) {
    for (const CommandDefinition& definition : commands())
        if (name == QLatin1String(definition.name)) return &definition;
    return nullptr;
}

QString programName() {
    return QStringLiteral("ferrovane-cli");
}

// Returns the failure instead of throwing it, so the throw stays visible at each call. For the
// name "foo" the text is "Comando desconhecido: foo", followed by a line on how to get help.
CliFailure usage(const QString& what) {
    return CliFailure(ExitStatus::Usage,
                      what + QStringLiteral("\nUse \"%1 --help\" para ver os comandos.").arg(programName()));
}

} // namespace

QString programHelp() {
    QString help = QStringLiteral("Uso: %1 COMANDO [OPÇÕES]\n\nO cofre do Ferrovane no terminal.\n\nComandos:\n")
                       .arg(programName());
    // Names are padded to 10 characters so the summaries line up: "rm" gets eight spaces and
    // "generate" two. A name longer than 10 would push its summary out of the column.
    for (const CommandDefinition& definition : commands())
        help += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(definition.name).leftJustified(10), QString::fromUtf8(definition.summary));
    help += QStringLiteral("\n\"%1 COMANDO --help\" mostra as opções de cada comando.\n").arg(programName());
    return help;
}

// Item 0 is the program and item 1 the command; the rest goes to a parser that knows only that
// command's options. Help and version return early without a parser, so isSet() is false and
// value() empty on their Invocation.
Invocation parseCommandLine(const QStringList& arguments) {
    Invocation invocation;
    // value() gives an empty string when there is no such item, so the program started without
    // arguments shows its help.
    const QString name = arguments.value(1);
    if (name.isEmpty() || name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        invocation.m_command = QStringLiteral("help");
        invocation.m_helpText = programHelp();
        return invocation;
    }
    // Travels as "help" so that callers need no separate case: they print helpText() either way.
    if (name == QLatin1String("--version")) {
        invocation.m_command = QStringLiteral("help");
        invocation.m_helpText =
            programName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return invocation;
    }
    const CommandDefinition* definition = findCommand(name);
    if (!definition) throw usage(QStringLiteral("Comando desconhecido: %1").arg(name));

    auto parser = std::make_shared<QCommandLineParser>();
    parser->setApplicationDescription(QString::fromUtf8(definition->summary));
    // Options may follow the argument: in show Banco --reveal, "Banco" is the one positional
    // argument and --reveal is still an option.
    parser->setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda."));
    parser->addOption(help);
    for (const QCommandLineOption& option : definition->options)
        parser->addOption(option);
    for (const char* argument : definition->arguments)
        parser->addPositionalArgument(QString::fromLatin1(argument), QString());

    // parse() skips its first item as the program's name, so program and command are joined into
    // one. For example, "ferrovane-cli", "show", "Banco" becomes "ferrovane-cli show", "Banco".
    QStringList commandArguments = arguments.mid(2);
    commandArguments.prepend(programName() + QLatin1Char(' ') + name);
    // parse() only returns false on an unknown option or a missing value, whereas process() would
    // end the whole program, and an open shell with it.
    if (!parser->parse(commandArguments)) throw usage(parser->errorText());
    // Comes before the count of arguments, so show --help works without an ENTRY.
    if (parser->isSet(help)) {
        invocation.m_command = QStringLiteral("help");
        invocation.m_helpText = parser->helpText();
        return invocation;
    }
    // The count must match exactly, so too many arguments fail like too few: show Banco do Brasil
    // without quotes gives three where one is expected. The message names just the first argument,
    // which is enough while no row has more than one, and the empty() test keeps front() off an
    // empty list.
    if (parser->positionalArguments().size() != static_cast<qsizetype>(definition->arguments.size()))
        throw usage(
            definition->arguments.empty()
                ? QStringLiteral("%1 não recebe argumentos.").arg(name)
                : QStringLiteral("%1 precisa de %2.").arg(name, QString::fromLatin1(definition->arguments.front())));
    invocation.m_command = name;
    invocation.m_arguments = parser->positionalArguments();
    // The Invocation shares ownership of the parser, so copies of it can still read the options
    // after this function returns. A command should ask only for options in its own row; the
    // parser warns about others and treats them as unset.
    invocation.m_parser = std::move(parser);
    return invocation;
}
