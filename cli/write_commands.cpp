// Commands that change the vault: add, edit, rm, restore and sync. Each runs the workspace's own
// operation, which seals, stores with the revision read, and syncs; offline the session refuses.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/entry_lookup.h"
#include "cli/terminal.h"
#include "core/device_preferences.h"
#include "session/workspace.h"
#include "vault/entry.h"
#include "vault/entry_check.h"
#include "vault/password_generator.h"

#include <QSet>
#include <iostream>
#include <iterator>

namespace {

// The record keys --set may change: those that are no secret (a secret on the command line would
// be left in the shell's history and in the process list).
const QSet<QString>& settableKeys() {
    // Built on the first call and shared by later ones. editCommand writes each of these keys
    // straight into the record, except "url", which goes through setFirstSite. A key outside the
    // set, such as "password", ends the command with a usage error.
    static const QSet<QString> keys{QStringLiteral("title"),     QStringLiteral("kind"),      QStringLiteral("username"),
                                    QStringLiteral("url"),       QStringLiteral("cardholder"), QStringLiteral("card_expiry"),
                                    QStringLiteral("full_name"), QStringLiteral("email"),     QStringLiteral("phone"),
                                    QStringLiteral("address")};
    return keys;
}

// Builds the failure without throwing it, so callers write "throw usage(...)" and the exit stays
// visible where it happens.
CliFailure usage(const QString& text) {
    return CliFailure(ExitStatus::Usage, text);
}

// Length and character rules come from the device preferences in the session's support directory,
// not from options of the command.
QString generatedPassword(CliSession& cli) {
    return PasswordGenerator::generate(DevicePreferences(cli.session().settings().supportDirectory).generatorSettings());
}

// A password typed twice with echo off.
QString typedPassword() {
    // An empty optional means no password was given. The second prompt is then skipped, and a
    // missing answer to either one ends the command before a record is saved.
    const std::optional<QString> first = terminal::askSecret(QStringLiteral("Senha: "));
    const std::optional<QString> second = first ? terminal::askSecret(QStringLiteral("Confirme a senha: ")) : std::nullopt;
    if (!first || !second) throw CliFailure(ExitStatus::Failed, QStringLiteral("Nada foi salvo."));
    if (*first != *second) throw CliFailure(ExitStatus::Failed, QStringLiteral("As senhas precisam ser iguais."));
    return *first;
}

// The new password the options ask for, if any.
std::optional<QString> newPassword(CliSession& cli, const Invocation& invocation) {
    // An empty result means "leave the password alone": addCommand keeps what the new record came
    // with, editCommand keeps the stored one. The two options are refused together before a
    // password is generated or a prompt appears.
    const bool generate = invocation.isSet(QStringLiteral("generate"));
    const bool prompt = invocation.isSet(QStringLiteral("password-prompt"));
    if (generate && prompt) throw usage(QStringLiteral("Use --generate ou --password-prompt, não os dois."));
    if (generate) return generatedPassword(cli);
    if (prompt) return typedPassword();
    return std::nullopt;
}

// Sets the first site (and "url" with it), keeping how it is matched.
void setFirstSite(Json& record, const QString& address) {
    // Indexing creates the member as null when it is missing; null counts as empty, and push_back
    // turns it into an array. With sites [a, b] and the new address c the result is [c, b], where
    // c takes over the "match" of a.
    Json& sites = record["uris"];
    if (sites.empty())
        sites.push_back(Json{{"uri", address.toStdString()}, {"match", "domain"}});
    else
        sites[0]["uri"] = address.toStdString();
}

// Both writing commands call this after finishedEntry and before the save, so a record that fails
// the check never reaches the workspace.
void checkEntry(const Json& record) {
    if (const std::optional<EntryFieldFailure> failure = entryFieldFailure(record))
        throw CliFailure(ExitStatus::Failed, failure->text);
}

// Returns a set of its own, so addCommand can compare the ids from before a save with those after
// it.
QSet<QString> itemIds(const Json& items) {
    QSet<QString> ids;
    for (const Json& item : items) ids.insert(jsonText(item, "id"));
    return ids;
}

// Shared body of rm and restore; deleted is the state wanted afterwards. The invocation is taken
// by value because the coroutine still needs it after its first suspension, and it must carry at
// least one argument.
QCoro::Task<void> setDeleted(CliSession& cli, Invocation invocation, bool deleted) {
    co_await cli.openVault();
    Workspace& workspace = cli.workspace();
    // The search looks where the entry must be now: among the live ones for rm, in the trash for
    // restore.
    const Json item = findEntry(workspace, invocation.arguments().front(), deleted ? EntryPlace::Live : EntryPlace::Trash);
    // The closure owns a copy of the item and stays in this coroutine's frame until the change has
    // finished.
    const VaultSession::Operation move = [&workspace, item, deleted] {
        return deleted ? workspace.moveToTrash(item) : workspace.restore(item);
    };
    co_await CliSession::change(move);
    terminal::message(deleted ? QStringLiteral("Movido para a lixeira.") : QStringLiteral("Restaurado."));
}

} // namespace

// Kind and title are checked before the vault is opened, so a wrong call ends without unlocking
// anything.
QCoro::Task<void> addCommand(CliSession& cli, Invocation invocation) {
    const QString kind = invocation.isSet(QStringLiteral("kind")) ? invocation.value(QStringLiteral("kind")) : QStringLiteral("login");
    if (!isEntryKind(Json(kind.toStdString()))) throw usage(QStringLiteral("Use --kind login, card, identity ou note."));
    if (!invocation.isSet(QStringLiteral("title"))) throw usage(QStringLiteral("Informe o nome do acesso com --title."));
    co_await cli.openVault();
    Workspace& workspace = cli.workspace();
    Json record = workspace.newEntryRecord();
    record["kind"] = kind.toStdString();
    record["title"] = invocation.value(QStringLiteral("title")).toStdString();
    record["username"] = invocation.value(QStringLiteral("username")).toStdString();
    // Each --url adds a site in the order given, whereas editing replaces the first one.
    for (const QString& address : invocation.values(QStringLiteral("url")))
        record["uris"].push_back(Json{{"uri", address.toStdString()}, {"match", "domain"}});
    if (invocation.isSet(QStringLiteral("folder")))
        record["folder_id"] = findFolder(workspace, invocation.value(QStringLiteral("folder"))).toStdString();
    if (const std::optional<QString> password = newPassword(cli, invocation))
        record["password"] = password->toStdString();
    // Takes the characters unformatted up to the end of input, so spaces and line breaks are kept,
    // including a final one.
    if (invocation.isSet(QStringLiteral("note-stdin")))
        record["notes"] = std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // The empty object stands where editCommand passes the stored record, since a new entry has no
    // earlier content.
    record = finishedEntry(normalizeEntry(record), Json::object());
    checkEntry(record);

    // Must be taken before the save, which changes the state's items. With ids {a, b} before and
    // {a, b, c} after, the difference printed below is c.
    const QSet<QString> before = itemIds(cli.state().items);
    const VaultSession::Operation save = [&workspace, record] { return workspace.save(record, std::nullopt, std::nullopt); };
    co_await CliSession::change(save);
    // The new entry's id, for the next command to name it by.
    for (const QString& id : itemIds(cli.state().items) - before) terminal::result(id);
}

// The assignments are all parsed before the vault is opened, so one bad --set stops the command
// with nothing changed. They are applied in the order given, so the last one wins for a repeated
// key.
QCoro::Task<void> editCommand(CliSession& cli, Invocation invocation) {
    QList<std::pair<QString, QString>> changes;
    for (const QString& assignment : invocation.values(QStringLiteral("set"))) {
        // Splits at the first equals sign: "title=a=b" gives the key "title" and the value "a=b",
        // and "title=" gives an empty value. Without a sign the index is -1 and "=x" gives 0; the
        // test below refuses both.
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        const QString key = assignment.left(equals);
        if (equals < 1 || !settableKeys().contains(key)) {
            // A QSet has no fixed order, so the keys are sorted to keep the message the same from
            // run to run.
            QStringList keys = settableKeys().values();
            keys.sort();
            throw usage(QStringLiteral("--set aceita %1; senhas e outros segredos não vão na linha de comando.")
                            .arg(keys.join(QStringLiteral(", "))));
        }
        changes.append({key, assignment.mid(equals + 1)});
    }
    co_await cli.openVault();
    Workspace& workspace = cli.workspace();
    const Json item = findEntry(workspace, invocation.arguments().front());
    // Tested before newPassword, so nobody is asked to type a password for an entry that cannot be
    // saved.
    if (!Workspace::editable(item)) throw CliFailure(ExitStatus::Failed, QStringLiteral("Este acesso é só para leitura."));
    // Stays untouched while the copy is edited, because finishedEntry needs both the old and the
    // new content.
    const Json original = normalizeEntry(jsonMember(item, "data"));
    Json record = original;
    for (const auto& [key, value] : changes) {
        if (key == u"url")
            setFirstSite(record, value);
        else
            record[key.toStdString()] = value.toStdString();
    }
    if (const std::optional<QString> password = newPassword(cli, invocation)) record["password"] = password->toStdString();
    // Normalised again because the edits above wrote their values straight into the record.
    record = finishedEntry(normalizeEntry(record), original);
    checkEntry(record);
    const VaultSession::Operation save = [&workspace, record, item] { return workspace.save(record, item, std::nullopt); };
    co_await CliSession::change(save);
    terminal::message(QStringLiteral("Acesso salvo."));
}

QCoro::Task<void> removeCommand(CliSession& cli, Invocation invocation) {
    co_await setDeleted(cli, std::move(invocation), true);
}

QCoro::Task<void> restoreCommand(CliSession& cli, Invocation invocation) {
    co_await setDeleted(cli, std::move(invocation), false);
}

QCoro::Task<void> syncCommand(CliSession& cli, Invocation) {
    co_await cli.openVault();
    // Opening the vault also succeeds from the local copy, so being offline has to be tested here
    // before a refresh is tried.
    if (cli.state().offline)
        throw CliFailure(ExitStatus::Failed, QStringLiteral("Sem conexão com o servidor: o cofre abriu da cópia local."));
    Workspace& workspace = cli.workspace();
    const VaultSession::Operation refresh = [&workspace] { return workspace.refresh(); };
    co_await CliSession::change(refresh);
    terminal::message(QStringLiteral("Cofre sincronizado."));
}
