#pragma once
// What a command runs in: the same settings, account data, offline copy and saved device access as
// the window, reached through the keychain and device-owner plug-ins registered on a messenger of
// the program's own, and a VaultSession that asks its questions at the terminal.

#include "cli/exit_status.h"
#include "cli/terminal_prompts.h"
#include "core/settings.h"
#include "crypto/vault_crypto.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registry.h"
#include "session/vault_session.h"

#include <QCoro/QCoroTask>
#include <memory>

class Workspace;

class CliSession {
public:
    // prompts answers the session's questions: at the terminal unless given.
    CliSession(const VaultCrypto& crypto, AppSettings settings, Prompts* prompts = nullptr);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    VaultSession& session() { return *m_session; }
    const VaultSessionState& state() const { return m_session->state(); }

    // Runs an operation of the session through its run(): a failure ends the command with status
    // and the session's own message line, as the window's panel shows it.
    QCoro::Task<void> perform(VaultSession::Operation operation, ExitStatus status = ExitStatus::Failed);
    // Runs an operation on the open vault: a failure ends the command with status 1 and its text,
    // as the window's workspace shows it (status 3 when the server ended the session).
    static QCoro::Task<void> change(VaultSession::Operation operation);

    // Opens the vault: from this device's saved access (the PIN typed at the terminal), else from
    // the offline copy with the vault password; otherwise the command ends with status 3.
    QCoro::Task<void> openVault();
    // The open vault as the window's workspace sees it, made on first use after openVault.
    Workspace& workspace();
    // Signed in with the vault locked: opens it with the vault password typed at the terminal.
    QCoro::Task<void> unlockWithVaultPassword();

private:
    BinaryMessenger m_messenger;
    PluginRegistry m_plugins{m_messenger};
    TerminalPrompts m_terminalPrompts;
    VaultSession* m_session = nullptr;
    Workspace* m_workspace = nullptr;
};
