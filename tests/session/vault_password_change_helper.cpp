// One step of the vault password change crash test, run as the app would run it but in a process of
// its own, so that the test can kill it at any moment. The saved access goes to the real keyring of
// the D-Bus session, under a PIN (this platform has no owner check); the vault to the server.
//
//   helper setup  URL CA DIR APP-ID PIN EMAIL PASSWORD OTP VAULT-PASSWORD
//       signs in, creates the vault, sets its first vault password; prints the recovery key
//   helper change URL CA DIR APP-ID PIN NEW-VAULT-PASSWORD
//       opens the vault with the saved access, prints "changing", changes the password, prints the result
//   helper open   URL CA DIR APP-ID PIN RECOVERY-KEY
//       opens the vault with the saved access and prints "saved", or with the recovery key and prints "recovery"
//
// A failure is printed on the error stream and ends the program with status 1.

#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "engine/binary_messenger.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "plugins/device_owner_plugin.h"
#include "plugins/keychain_plugin.h"
#include "session/vault_session.h"

#include <QCoreApplication>
#include <iostream>
#include <sodium.h>

namespace {

void say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

int usage() {
    std::cerr << "usage: see the top of vault_password_change_helper.cpp" << std::endl;
    return 2;
}

int step(VaultSession& session, const QString& mode, const QStringList& rest) {
    if (mode == QStringLiteral("setup") && rest.size() == 4) {
        session.setEmailField(rest[0]);
        session.setLoginPasswordField(rest[1]);
        session.setCodeField(rest[2]);
        runTask(session.login());
        runTask(session.unlock());
        if (!session.state().hasVaultKey() || !session.state().recoveryBackup)
            throw MessageFailure(QStringLiteral("the vault was not created"));
        const QString recovery = *session.state().recoveryBackup;
        runTask(session.changeVaultPasswordTo(rest[3]));
        say(recovery);
        return 0;
    }
    if (mode == QStringLiteral("change") && rest.size() == 1) {
        runTask(session.deviceUnlock());
        if (!session.state().hasVaultKey()) throw MessageFailure(QStringLiteral("the saved access holds no key"));
        say(QStringLiteral("changing"));
        say(runTask(session.changeVaultPasswordTo(rest[0])));
        return 0;
    }
    if (mode == QStringLiteral("open") && rest.size() == 1) {
        try {
            runTask(session.deviceUnlock());
        } catch (const Failure& failure) {
            std::cerr << "saved access: " << failure.text().toStdString() << std::endl;
        }
        if (session.state().hasVaultKey()) {
            say(QStringLiteral("saved"));
            return 0;
        }
        session.setRecoveryMode(true);
        session.setVaultSecretField(rest[0]);
        runTask(session.unlock());
        if (!session.state().hasVaultKey()) throw MessageFailure(QStringLiteral("the recovery key opened nothing"));
        say(QStringLiteral("recovery"));
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 2;
    const QStringList arguments = app.arguments();
    if (arguments.size() < 7) return usage();

    AppSettings settings;
    settings.apiBaseUrl = arguments[2];
    settings.extraCaFile = arguments[3];
    settings.supportDirectory = arguments[4];
    settings.appIdentifier = arguments[5];
    settings.websiteUrl = QStringLiteral("https://ferrovane.example");
    BinaryMessenger messenger;
    KeychainPlugin keychain;
    keychain.registerWith(messenger);
    DeviceOwnerPlugin owner;
    owner.registerWith(messenger);
    ScriptedPrompts prompts;
    // Every question of a run is the PIN: made once at setup, entered at each opening.
    prompts.pins.assign(8, arguments[6]);
    const VaultCrypto crypto;
    VaultSession session(crypto, settings, &messenger, prompts);
    session.loadSavedState();
    try {
        return step(session, arguments[1], arguments.mid(7));
    } catch (const Failure& failure) {
        std::cerr << failure.text().toStdString() << std::endl;
        return 1;
    }
}
