// Commands of the account on this device: login, logout and status. They run the sign-in
// panel's own operations, asking at the terminal what the panel asks in its fields.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/failures.h"
#include "storage/device_access.h"

#include <QPointer>

namespace {

// A plain CliFailure with the status Failed, so a dismissed question ends the command through the
// same path as any other failure, in the shell too.
CliFailure cancelled() {
    return CliFailure(ExitStatus::Failed, QStringLiteral("Entrada cancelada."));
}

// Unwraps an answer from the terminal, so callers can use it directly: no answer at all throws
// cancelled(). An empty string is still an answer and passes through, which loginCommand needs for
// its "press Enter" choice.
QString asked(const std::optional<QString>& answer) {
    if (!answer) throw cancelled();
    return *answer;
}

// Whether the server answers at all: a refusal is an answer too.
QCoro::Task<bool> serverInReach(VaultSession& session) {
    // Handlers are tried in order, so the two that mean "no answer" must stay ahead of the general
    // Failure, whose empty body falls through to the true at the end.
    try {
        co_await session.api(QStringLiteral("/vault/keys"));
    } catch (const NetworkFailure&) {
        co_return false;
    } catch (const TimeoutFailure&) {
        co_return false;
    } catch (const Failure&) {
    }
    co_return true;
}

// The offline copy's last sync, as ISO 8601 in UTC; none without a copy or a time in it.
std::optional<QString> lastSync(VaultSession& session) {
    // A copy that can't be read only gets its reason printed; status then goes on as if there had
    // been no sync.
    try {
        const std::optional<Json> copy = session.getCache().read();
        if (copy && jsonMember(*copy, "synced_at").is_string()) return jsonText(*copy, "synced_at");
    } catch (const Failure& failure) {
        terminal::message(failure.text());
    }
    return std::nullopt;
}

} // namespace

// Fills the session's fields and runs login() once with an authenticator code, or twice without
// one: the first run has a code sent by e-mail, the second signs in with it. Since perform()
// throws when an operation fails, each step can count on the one before it.
QCoro::Task<void> loginCommand(CliSession& cli, Invocation invocation) {
    VaultSession& session = cli.session();
    session.loadSavedState();
    QString email = invocation.value(QStringLiteral("email"));
    // An address given with --email wins over the remembered one, which is there to read only
    // after loadSavedState(). The terminal asks only when both are empty.
    if (email.isEmpty() && !cli.state().emailField.isEmpty()) email = cli.state().emailField;
    if (email.isEmpty()) email = asked(terminal::ask(QStringLiteral("E-mail: "))).trimmed();
    else terminal::message(QStringLiteral("E-mail: %1").arg(email));
    session.setEmailField(email);
    session.setLoginPasswordField(asked(terminal::askSecret(QStringLiteral("Senha de entrada: "))));

    QString code = asked(terminal::ask(QStringLiteral("Código do autenticador (Enter para receber por e-mail): "))).trimmed();
    if (code.isEmpty()) {
        // Has to be set before the login() below, because that run is the one that requests the
        // e-mail instead of signing in.
        session.setUseEmailCode(true);
        const VaultSession::Operation sendCode = [&session] { return session.login(); };
        co_await cli.perform(sendCode);
        // Dismissing the choice of address sends nothing.
        if (!cli.state().emailChallenge) throw cancelled();
        terminal::message(cli.state().message);
        code = asked(terminal::ask(QStringLiteral("Código recebido por e-mail: "))).trimmed();
    }
    // One field serves both kinds of code: whatever was typed last, from the authenticator or from
    // the e-mail, is what signIn sends.
    session.setCodeField(code);
    const VaultSession::Operation signIn = [&session] { return session.login(); };
    co_await cli.perform(signIn);

    const VaultSession::Operation createVault = [&session] { return session.unlock(); };
    // With the key already held there is nothing left to open. Otherwise a keyring means the vault
    // exists and needs its password, and no keyring means unlock() has to create it.
    if (!cli.state().hasVaultKey()) {
        if (cli.state().keyring)
            co_await cli.unlockWithVaultPassword();
        else // The account has no vault yet: it is made here, as the panel does.
            co_await cli.perform(createVault);
    }
    terminal::message(QStringLiteral("Cofre aberto; o acesso deste aparelho está salvo com o PIN."));
    if (cli.state().recoveryBackup)
        terminal::message(QStringLiteral("Backup de recuperação disponível: guarde uma cópia pelo aplicativo, em "
                                         "\"Senha do cofre e recuperação\"."));
}

// Opens the saved access before signing out. If that opening fails, perform() throws with NotOpen
// and logout() is not reached.
QCoro::Task<void> logoutCommand(CliSession& cli, Invocation) {
    VaultSession& session = cli.session();
    session.loadSavedState();
    // The session's token is in the saved access: opening it is what lets the server end it.
    if (!co_await session.device().hasSavedAccess())
        throw CliFailure(ExitStatus::NotOpen, QStringLiteral("Nenhuma conta salva neste aparelho."));
    const VaultSession::Operation open = [&session] { return session.deviceUnlock(); };
    co_await cli.perform(open, ExitStatus::NotOpen);
    const VaultSession::Operation signOut = [&session] { return session.logout(); };
    co_await cli.perform(signOut);
    terminal::message(QStringLiteral("Você saiu da conta neste aparelho."));
}

// Reports without opening the vault, so it asks for no PIN or password.
QCoro::Task<void> statusCommand(CliSession& cli, Invocation invocation) {
    VaultSession& session = cli.session();
    session.loadSavedState();
    const bool signedIn = co_await session.device().hasSavedAccess();
    const bool offline = !co_await serverInReach(session);
    const std::optional<QString> synced = lastSync(session);
    // An address can be remembered without any saved access; it is left out then, so that it isn't
    // shown as a signed-in account.
    const QString email = signedIn ? cli.state().emailField : QString();
    const QString server = session.settings().apiBaseUrl;

    if (invocation.isSet(QStringLiteral("json"))) {
        Json status = Json::object();
        status["signed_in"] = signedIn;
        // Null rather than an empty string, so a script can tell "no account" from a value;
        // last_sync does the same.
        status["email"] = signedIn ? Json(email.toStdString()) : Json();
        status["server"] = server.toStdString();
        status["offline"] = offline;
        status["last_sync"] = synced ? Json(synced->toStdString()) : Json();
        terminal::result(QString::fromStdString(status.dump()));
    } else {
        QStringList lines;
        lines << (signedIn ? QStringLiteral("Conta: %1 (cofre bloqueado; abre com o PIN)").arg(email)
                           : QStringLiteral("Nenhuma conta salva neste aparelho."));
        // The two-value form of arg() fills both places in one pass, so a percent sign inside the
        // server address is not taken for another placeholder.
        lines << QStringLiteral("Servidor: %1%2").arg(server, offline ? QStringLiteral(" (fora de alcance)") : QString());
        lines << QStringLiteral("Última sincronização: %1").arg(synced.value_or(QStringLiteral("nenhuma")));
        terminal::result(lines.join(QLatin1Char('\n')));
    }
    // Thrown only after the result is printed, so the output is complete and the exit status alone
    // tells that nobody is signed in. The text is empty because there is nothing to add; the shell
    // prints no line for it.
    if (!signedIn) throw CliFailure(ExitStatus::NotOpen, QString());
}
