#pragma once
// One device running the app against a server: its own keychain (with an owner check, so the saved
// access goes to the keychain item), its own application-support folder and a vault session that
// can be started again as the app would be after a restart.
//
//   Device phone(server.baseUrl(), server.caFile());
//   phone.signIn(email, otp);            // as a person does in the sign-in form
//   phone.restart();                     // a new session on the same device: marker and keychain stay
//   phone.savedRecord();                 // the saved access in the keychain, if any

#include "core/json.h"
#include "crypto/vault_crypto.h"
#include "fixtures/fake_plugins.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "session/vault_session.h"

#include <QTemporaryDir>
#include <memory>

class Device {
public:
    static constexpr const char* kAppIdentifier = "test.ferrovane.session";

    Device(const VaultCrypto& crypto, QString baseUrl, QString caFile)
        : m_crypto(crypto)
        , m_baseUrl(std::move(baseUrl))
        , m_caFile(std::move(caFile)) {
        restart();
    }

    // The app starts again on this device, talking to baseUrl (the same server unless given).
    void restart(std::optional<QString> baseUrl = {}) {
        if (baseUrl) m_baseUrl = *baseUrl;
        session.reset();
        AppSettings settings;
        settings.apiBaseUrl = m_baseUrl;
        settings.websiteUrl = QStringLiteral("https://ferrovane.example");
        settings.appIdentifier = QString::fromLatin1(kAppIdentifier);
        settings.extraCaFile = m_caFile;
        settings.supportDirectory = support.path();
        session = std::make_unique<VaultSession>(m_crypto, settings, &messenger, prompts);
        session->loadSavedState();
    }

    // Signs in with the login password and an authenticator code.
    void signIn(const QString& email, const QString& password, const QString& otp) {
        session->setUseEmailCode(false);
        session->setEmailField(email);
        session->setLoginPasswordField(password);
        session->setCodeField(otp);
        runTask(session->login());
    }

    std::optional<Json> savedRecord() const {
        const auto text = keychain.item(QString::fromLatin1(kAppIdentifier) + QStringLiteral(".device"),
                                        QStringLiteral("active_account"));
        if (!text) return std::nullopt;
        return parseJsonObject(text->toStdString());
    }
    void setSavedRecord(const Json& record) {
        keychain.setItem(QString::fromLatin1(kAppIdentifier) + QStringLiteral(".device"),
                         QStringLiteral("active_account"), QString::fromStdString(dumpJson(record)), true);
    }

    const VaultSessionState& state() const { return session->state(); }

    BinaryMessenger messenger;
    FakeKeychain keychain{messenger};
    FakeOwnerCheck owner{messenger, true};
    QTemporaryDir support;
    ScriptedPrompts prompts;
    std::unique_ptr<VaultSession> session;

private:
    const VaultCrypto& m_crypto;
    QString m_baseUrl;
    QString m_caFile;
};
