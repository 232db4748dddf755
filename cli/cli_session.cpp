/*
 * Builds the session that commands work in and turns the outcome of its operations into CliFailure
 * with an exit status. Opening the vault goes from the saved access, or else the offline copy, to
 * the vault password, and stops as soon as the session holds the key. The workspace is made on
 * first use and thrown away at each lock, so a reference to it must not be kept across one.
 */
#include "cli/cli_session.h"

#include "cli/terminal.h"
#include "core/failures.h"
#include "plugins/device_owner_plugin.h"
#include "plugins/keychain_plugin.h"
#include "session/workspace.h"
#include "storage/device_access.h"

#include <QFileInfo>
#include <QPointer>

CliSession::CliSession(const VaultCrypto& crypto, AppSettings settings, Prompts* prompts) {
    // The same plug-ins as the window's shell, so the saved access is the same keychain item.
    m_plugins.registerPlugin(QStringLiteral("keychain"), std::make_unique<KeychainPlugin>());
    m_plugins.registerPlugin(QStringLiteral("device_owner"), std::make_unique<DeviceOwnerPlugin>());
    // The session gets pointers and references to members of this object, so the destructor
    // deletes it by hand before those members go.
    m_session = new VaultSession(crypto, std::move(settings), &m_messenger, prompts ? *prompts : m_terminalPrompts);
    // Resetting the pointer lets workspace() build a fresh one after the next opening. With
    // m_session as the context, the connection ends together with the session.
    QObject::connect(m_session, &VaultSession::locked, m_session, [this] {
        delete m_workspace;
        m_workspace = nullptr;
    });
}

CliSession::~CliSession() {
    // The workspace was built on *m_session, so it has to go first.
    delete m_workspace;
    delete m_session;
}

QCoro::Task<void> CliSession::perform(VaultSession::Operation operation, ExitStatus status) {
    const bool done = co_await m_session->run(std::move(operation));
    // run() reports failure as false, not as an exception; the reason is read from the state it
    // left behind.
    if (!done) throw CliFailure(status, m_session->state().message);
}

// Awaits the operation directly, without the session's run(), so failures arrive here as
// exceptions. SessionExpired is caught first to end as NotOpen instead of the general Failed.
QCoro::Task<void> CliSession::change(VaultSession::Operation operation) {
    try {
        co_await operation();
    } catch (const SessionExpired& expired) {
        throw CliFailure(ExitStatus::NotOpen, expired.text());
    } catch (const Failure& failure) {
        throw CliFailure(ExitStatus::Failed, failure.text());
    }
}

QCoro::Task<void> CliSession::openVault() {
    if (state().hasVaultKey()) co_return;
    VaultSession& session = *m_session;
    session.loadSavedState();
    const bool saved = co_await session.device().hasSavedAccess();
    const VaultSession::Operation openSaved = [&session] { return session.deviceUnlock(); };
    if (saved) co_await perform(openSaved, ExitStatus::NotOpen);
    // The saved access may open without yielding the vault key; the password is then still asked
    // for at the end.
    if (state().hasVaultKey()) co_return;
    if (!saved) {
        if (!QFileInfo::exists(session.getCache().filePath()))
            throw CliFailure(ExitStatus::NotOpen,
                             QStringLiteral("Nenhuma conta salva neste aparelho. Entre com \"ferrovane-cli login\"."));
        // No saved access (no keyring, as on a server over SSH): the offline copy, read-only.
        const VaultSession::Operation openCopy = [&session] { return session.openOffline(); };
        co_await perform(openCopy, ExitStatus::NotOpen);
    }
    co_await unlockWithVaultPassword();
}

QCoro::Task<void> CliSession::unlockWithVaultPassword() {
    VaultSession& session = *m_session;
    if (!state().keyring)
        throw CliFailure(ExitStatus::NotOpen, QStringLiteral("O cofre está bloqueado. Entre com \"ferrovane-cli login\"."));
    const std::optional<QString> password = terminal::askSecret(QStringLiteral("Senha do cofre: "));
    if (!password || password->isEmpty()) throw CliFailure(ExitStatus::NotOpen, QStringLiteral("Desbloqueio cancelado."));
    // Makes the session take the typed secret as the vault password, not as a recovery secret.
    session.setRecoveryMode(false);
    session.setVaultSecretField(*password);
    const VaultSession::Operation unlock = [&session] { return session.unlock(); };
    co_await perform(unlock, ExitStatus::NotOpen);
    // An unlock() that ends without failure is not enough: callers go on to use the open vault, so
    // the key itself is checked.
    if (!state().hasVaultKey())
        throw CliFailure(ExitStatus::NotOpen, QStringLiteral("O cofre está bloqueado."));
}

Workspace& CliSession::workspace() {
    if (!m_workspace) m_workspace = new Workspace(*m_session);
    return *m_workspace;
}
