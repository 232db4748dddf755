// Commands that read the vault: list, show, code, and the generator, which needs no vault.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/entry_lookup.h"
#include "cli/entry_output.h"
#include "cli/terminal.h"
#include "core/device_preferences.h"
#include "core/failures.h"
#include "session/workspace.h"
#include "vault/entry.h"
#include "vault/otp.h"
#include "vault/password_generator.h"

namespace {

// --kind as the list takes it: one of the four kinds a person keeps.
QString kindFilter(const Invocation& invocation) {
    // "all" stands for the option being absent; a typed kind has to pass isEntryKind.
    if (!invocation.isSet(QStringLiteral("kind"))) return QStringLiteral("all");
    const QString kind = invocation.value(QStringLiteral("kind"));
    if (!isEntryKind(Json(kind.toStdString())))
        throw CliFailure(ExitStatus::Usage, QStringLiteral("Use --kind login, card, identity ou note."));
    return kind;
}

// The shared collections come with the list when the server is in reach; without them the personal
// vault still lists.
QCoro::Task<void> loadShared(CliSession& cli) {
    // Needs the vault opened first, as the callers do, since the session state is read here.
    if (cli.state().offline) co_return;
    try {
        co_await cli.workspace().refreshSharing();
    } catch (const Failure& failure) {
        // Goes to standard error, so JSON on standard output stays readable by scripts, and the
        // command carries on. Exceptions other than Failure still end it.
        terminal::message(failure.text());
    }
}

} // namespace

// The kind is checked before the vault is opened, so a wrong --kind ends with status 2 without a
// PIN being asked. The folder has to wait, because its name is looked up in the opened vault.
QCoro::Task<void> listCommand(CliSession& cli, Invocation invocation) {
    EntryFilter filter;
    filter.kind = kindFilter(invocation);
    filter.query = invocation.value(QStringLiteral("search"));
    co_await cli.openVault();
    co_await loadShared(cli);
    Workspace& workspace = cli.workspace();
    const bool favorites = invocation.isSet(QStringLiteral("favorites"));
    // One scope is chosen: trash before folder, folder before favorites. With --trash, a --folder
    // is not even looked up.
    if (invocation.isSet(QStringLiteral("trash")))
        filter.scope = QStringLiteral("trash");
    else if (invocation.isSet(QStringLiteral("folder")))
        filter.scope = findFolder(workspace, invocation.value(QStringLiteral("folder")));
    else if (favorites)
        filter.scope = QStringLiteral("favorites");
    // These point at items held elsewhere, so they are turned into rows before anything else is
    // awaited.
    std::vector<const Json*> items = workspace.index().select(filter);
    // Needed when --favorites comes with --folder or --trash: the scope is then the folder or the
    // trash, and this keeps only its favorites.
    if (favorites)
        std::erase_if(items, [](const Json* item) { return !jsonFlag(jsonMember(jsonMember(*item, "data"), "favorite")); });
    // Both outputs share these rows, but only the table shortens long titles and usernames.
    const Json rows = listRows(workspace, items);
    if (invocation.isSet(QStringLiteral("json")))
        terminal::result(QString::fromStdString(rows.dump()));
    else
        terminal::result(listTable(rows, terminal::width()));
}

// Shared collections are loaded before the lookup, because the reference from findEntry lasts only
// until the vault changes. Nothing is awaited after it.
QCoro::Task<void> showCommand(CliSession& cli, Invocation invocation) {
    co_await cli.openVault();
    co_await loadShared(cli);
    Workspace& workspace = cli.workspace();
    const Json& item = findEntry(workspace, invocation.arguments().front());
    // Takes precedence over --json and --reveal, and prints the bare value, secret or not.
    if (invocation.isSet(QStringLiteral("field"))) {
        const QString field = invocation.value(QStringLiteral("field"));
        const std::optional<QString> value = fieldValue(item, field);
        // Only a missing field ends with status 4; one that is present but empty prints an empty
        // line.
        if (!value) throw CliFailure(ExitStatus::NotFound, QStringLiteral("O acesso não tem o campo \"%1\".").arg(field));
        terminal::result(*value);
        co_return;
    }
    const bool reveal = invocation.isSet(QStringLiteral("reveal"));
    if (invocation.isSet(QStringLiteral("json")))
        terminal::result(QString::fromStdString(shownEntry(item, reveal).dump()));
    else
        terminal::result(entryText(item, workspace.source(item), reveal));
}

// The code goes to standard output and its remaining seconds to standard error, so a script
// capturing the output gets the code alone.
QCoro::Task<void> codeCommand(CliSession& cli, Invocation invocation) {
    co_await cli.openVault();
    co_await loadShared(cli);
    const Json& item = findEntry(cli.workspace(), invocation.arguments().front());
    const QString key = jsonText(jsonMember(item, "data"), "totp");
    // Status 1 rather than 4: the entry was found, it just has no key.
    if (key.isEmpty()) throw CliFailure(ExitStatus::Failed, QStringLiteral("Este acesso não tem código de uso único."));
    try {
        const OtpCode code = totp(key);
        terminal::result(code.code);
        terminal::message(QStringLiteral("Válido por mais %1 s.").arg(code.secondsLeft));
    } catch (const Failure& failure) {
        throw CliFailure(ExitStatus::Failed, failure.text());
    }
}

// Nothing is awaited here, so the closing co_return is what makes this a coroutine.
QCoro::Task<void> generateCommand(CliSession& cli, Invocation invocation) {
    // The generator's last choices on this device, as the window's editor left them.
    GeneratorSettings settings = DevicePreferences(cli.session().settings().supportDirectory).generatorSettings();
    if (invocation.isSet(QStringLiteral("length"))) {
        bool number = false;
        // A text that is not a number, or is too large for an int, leaves number false. Both
        // limits are themselves accepted.
        const int length = invocation.value(QStringLiteral("length")).toInt(&number);
        if (!number || length < GeneratorSettings::kMinLength || length > GeneratorSettings::kMaxLength)
            throw CliFailure(ExitStatus::Usage, QStringLiteral("Use --length de %1 a %2.")
                                                    .arg(GeneratorSettings::kMinLength)
                                                    .arg(GeneratorSettings::kMaxLength));
        // A length counts characters, so it overrides whatever mode was saved. Only this local
        // copy changes; the saved choices are not written back.
        settings.mode = GeneratorSettings::Mode::Characters;
        settings.length = length;
    }
    terminal::result(PasswordGenerator::generate(settings));
    co_return;
}
