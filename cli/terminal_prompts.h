#pragma once
// The session's questions answered at the terminal: the PIN typed with echo off, the e-mail
// code's destination chosen by number. The vault password and devices dialogs have no terminal
// form; the commands never start the operations that ask them. No browser connects to the
// terminal's session: its bridge is the window's.

#include "session/prompts.h"

class TerminalPrompts final : public Prompts {
public:
    // Wrong PINs typed in one question before it gives up (the keychain counts every one).
    static constexpr int kPinTries = 3;

    QCoro::Task<std::optional<QString>> pin(PinQuestion question, PinCheck check) override;
    QCoro::Task<std::optional<QString>> emailDestination(QList<EmailDestination> destinations) override;
    QCoro::Task<void> vaultPassword(PasswordSave save) override;
    QCoro::Task<void> devices(Json requests, Json trustedDevices, DeviceApproval approve,
                              DeviceSignOut signOut) override;
    QCoro::Task<bool> connectBrowser(QString name, QString code) override;
    QCoro::Task<std::optional<Json>> saveLogin(QString site, Json record) override;
};
