// Sign-in: e-mail, login password and a second factor (an authenticator code or a code sent by
// e-mail) become a server session, which then reads the keyring and reuses a vault key this
// device saved for the same account.

#include "session/vault_session.h"

#include "core/failures.h"
#include "session/prompts.h"
#include "session/saved_access.h"
#include "storage/device_access.h"

#include <QFileInfo>

namespace {

// The places the server offers to send a code to, as it listed them.
QList<EmailDestination> destinationsOf(const Json& answer) {
    QList<EmailDestination> destinations;
    const Json& listed = jsonMember(answer, "destinations");
    if (!listed.is_array() && !listed.is_null()) throw MessageFailure(invalidServerAnswerText());
    for (const Json& destination : listed.is_array() ? listed : Json::array())
        destinations.append({answerText(destination, "id"), answerText(destination, "label")});
    return destinations;
}

// Whether a saved record's vault key belongs to this account and to the keyring the server has
// (or, when the server has none, comes with the keyring to give back to it).
bool restorable(const Json& record, const QString& userId, const std::optional<Json>& keyring) {
    if (jsonMember(record, "uid") != userId.toStdString() || !hasSavedVaultKey(record)) return false;
    if (keyring) return savedKeyId(record) == jsonMember(*keyring, "key_id");
    return jsonMember(record, "ring").is_object();
}

} // namespace

QCoro::Task<void> VaultSession::login() {
    QPointer<VaultSession> self{this};
    Json answer;
    if (!m_state.useEmailCode) {
        Json body = Json::object();
        body["email"] = m_state.emailField.toStdString();
        body["password"] = m_state.loginPasswordField.toStdString();
        body["otp"] = m_state.codeField.toStdString();
        body["device_name"] = deviceName().toStdString();
        answer = co_await api(QStringLiteral("/auth/login"), QStringLiteral("POST"), std::move(body));
    } else if (m_state.emailChallenge) {
        Json body = *m_state.emailChallenge;
        body["code"] = m_state.codeField.toStdString();
        body["device_name"] = deviceName().toStdString();
        answer = co_await api(QStringLiteral("/auth/email/verify"), QStringLiteral("POST"), std::move(body));
    } else {
        co_await sendEmailCode();
        co_return;
    }
    if (!self) co_return;
    co_await acceptLogin(std::move(answer));
}

QCoro::Task<void> VaultSession::sendEmailCode() {
    const QString email = m_state.emailField;
    const QString password = m_state.loginPasswordField;
    if (email.isEmpty() || password.isEmpty())
        throw MessageFailure(QStringLiteral("Informe o e-mail e a senha da conta."));
    QPointer<VaultSession> self{this};

    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    const Json listed = co_await api(QStringLiteral("/auth/email/start"), QStringLiteral("POST"), body);
    if (!self) co_return;
    const QList<EmailDestination> destinations = destinationsOf(listed);
    if (destinations.isEmpty()) throw MessageFailure(QStringLiteral("Nenhum e-mail disponível."));

    QString destinationId = destinations.front().id;
    if (destinations.size() > 1) {
        const std::optional<QString> chosen = co_await m_prompts.emailDestination(destinations);
        // Dismissing the choice is a decision, not a failure: nothing is sent and nothing is said.
        if (!self || !chosen) co_return;
        destinationId = *chosen;
    }

    body["destination_id"] = destinationId.toStdString();
    Json challenge = co_await api(QStringLiteral("/auth/email/start"), QStringLiteral("POST"), std::move(body));
    if (!self) co_return;
    const QString destination = answerText(challenge, "destination");
    m_state.emailChallenge = std::move(challenge);
    m_state.message = QStringLiteral("Enviando para %1. Confira também o spam.").arg(destination);
    emit changed();
}

QCoro::Task<void> VaultSession::acceptLogin(Json answer) {
    QPointer<VaultSession> self{this};
    m_state.emailChallenge.reset();
    m_state.loginPasswordField.clear();
    m_state.codeField.clear();
    const QString token = answerText(answer, "token");
    const QString userId = answerText(jsonMember(answer, "user"), "id");
    acceptSession(token, userId);

    Json keys;
    try {
        keys = co_await api(QStringLiteral("/vault/keys"));
        const Json& keyring = jsonMember(keys, "keyring");
        if (!keyring.is_object() && !keyring.is_null()) throw MessageFailure(invalidServerAnswerText());
    } catch (...) {
        // Without its keyring the session is of no use: the person is signed out again.
        if (self) {
            m_state.token.reset();
            m_state.userId.reset();
            m_state.vaultKey.release();
            emit changed();
        }
        throw;
    }
    if (!self) co_return;
    acceptKeyring(jsonMember(keys, "keyring"));

    if (QFileInfo::exists(deviceMarker())) {
        // This device signed in before: a vault key it saved for this account opens the vault.
        const quint64 lockEpoch = m_state.lockEpoch;
        m_state.deviceOperation = true;
        try {
            std::optional<Json> record = co_await m_device->read();
            const SavedKeyWipe wipe(record);
            if (!self) co_return;
            if (record && m_state.lockEpoch == lockEpoch && restorable(*record, userId, m_state.keyring)) {
                // The server's keyring must carry the recovery copy this device saved for the vault.
                if (m_state.keyring && !VaultCrypto::sameRecoveryCopy(*m_state.keyring, jsonMember(*record, "ring")))
                    throw MessageFailure(invalidServerAnswerText());
                SecureKey restored = savedVaultKey(m_crypto, *record);
                if (!m_state.keyring) {
                    // The server lost the keyring: it gets it back from this device.
                    const Json ring = (*record)["ring"];
                    co_await initializeVault(ring, restored);
                    if (!self) co_return;
                    acceptKeyring(ring);
                }
                if (m_state.lockEpoch == lockEpoch) {
                    m_state.vaultKey = std::move(restored);
                    m_state.recoveryBackup = savedRecoveryBackup(*record);
                }
            }
        } catch (...) {
            if (self) m_state.deviceOperation = false;
            throw;
        }
        m_state.deviceOperation = false;
        // A lock meanwhile wins: no key is kept, and nothing is saved over the record either, which
        // would drop the key it holds.
        if (m_state.lockEpoch != lockEpoch) co_return;
    }

    co_await saveDevice();
    if (!self || !m_state.hasVaultKey()) co_return;
    touch();
    co_await sync();
    if (self) emit changed();
}
