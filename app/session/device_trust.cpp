// This device as the account knows it: the marker that it has signed in before (it pre-fills the
// e-mail and holds no secret), and trusting it, with proof that it holds the vault key, so that
// its access is saved.

#include "session/vault_session.h"

#include "core/failures.h"
#include "crypto/trust_key.h"
#include "session/saved_access.h"
#include "storage/device_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

namespace {

void writeMarker(const QString& path, const QString& email) {
    Json marker = Json::object();
    marker["email"] = email.toStdString();
    const std::string text = dumpJson(marker);
    QSaveFile file(path);
    // QSaveFile's commit flushes the file to disk before it takes the marker's name.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit())
        throw MessageFailure(QStringLiteral("Não foi possível salvar o acesso neste dispositivo."));
}

} // namespace

const QString& VaultSession::deviceName() {
    // The machine's own name tells a person which of their computers a row of the device list is.
    static const QString name = [] {
        const QString host = QSysInfo::machineHostName().trimmed();
        return QStringLiteral("Ferrovane em ") + (host.isEmpty() ? QSysInfo::productType() : host.left(64));
    }();
    return name;
}

QString VaultSession::deviceMarker() const {
    return QDir(m_settings.supportDirectory).filePath(QStringLiteral("device-access.json"));
}

void VaultSession::loadSavedState() {
    QFile file(deviceMarker());
    if (!file.open(QIODevice::ReadOnly)) return;
    Json marker;
    try {
        marker = parseJsonObject(file.readAll().toStdString());
    } catch (const MessageFailure&) {
        return; // an unreadable marker counts as none
    }
    const Json& email = jsonMember(marker, "email");
    m_state.rememberedDevice = true;
    m_state.emailField = email.is_string() ? QString::fromStdString(email.get<std::string>()) : QString();
    emit changed();
}

QCoro::Task<void> VaultSession::learnHowThisDeviceUnlocks() {
    QPointer<VaultSession> self{this};
    bool pinOnly = false;
    try {
        pinOnly = co_await m_device->unlocksWithPinOnly();
    } catch (...) {
        co_return; // a keychain that does not answer leaves the texts that name every way
    }
    if (!self || m_state.unlocksWithPinOnly == pinOnly) co_return;
    m_state.unlocksWithPinOnly = pinOnly;
    emit changed();
}

QCoro::Task<void> VaultSession::saveDevice(const SecureKey* key, std::optional<Json> keyring, DeviceTrust trust) {
    if (m_state.offline || !m_state.token || !m_state.userId) co_return;
    QPointer<VaultSession> self{this};
    const SecureKey* vaultKey = key ? key : &m_state.vaultKey;
    // Trust needs proof of the vault key: without one, the sign-in session is saved as it is.
    std::optional<TrustKey> trustKey;
    if (trust == DeviceTrust::Prove && !vaultKey->isNull()) trustKey.emplace(*vaultKey, *m_state.userId);
    beginDeviceOperation();
    try {
        if (trustKey) {
            const QString token = co_await proveTrust(*trustKey);
            if (!self) co_return;
            m_state.token = token;
        }

        const SavedAccess access{*m_state.userId, m_state.emailField,
                                 *m_state.token,  keyring ? std::move(keyring) : m_state.keyring,
                                 vaultKey,        m_state.recoveryBackup};
        co_await m_device->save(access.record());
        if (!self) co_return;
        writeMarker(deviceMarker(), m_state.emailField);
        m_state.rememberedDevice = true;
    } catch (...) {
        if (self) endDeviceOperation();
        throw;
    }
    endDeviceOperation();
    emit changed();
}

QCoro::Task<QString> VaultSession::proveTrust(const TrustKey& trustKey) {
    QPointer<VaultSession> self{this};
    const Json keys = co_await api(QStringLiteral("/vault/keys"));
    if (!self) co_return QString();
    const Json& registered = jsonMember(keys, "trust_key");
    if (registered.is_null()) {
        // A vault made before trust keys existed: the first device that proves the vault key registers it.
        Json registration = Json::object();
        registration["trust_key"] = trustKey.publicKeyText().toStdString();
        co_await api(QStringLiteral("/vault/trust-key"), QStringLiteral("POST"), std::move(registration));
        if (!self) co_return QString();
    } else if (!registered.is_string()) {
        throw MessageFailure(invalidServerAnswerText());
    }
    const Json nothing = Json::object();
    const Json challenge = co_await api(QStringLiteral("/auth/trust/challenge"), QStringLiteral("POST"), nothing);
    if (!self) co_return QString();
    const QString nonce = answerText(challenge, "nonce");
    Json proof = Json::object();
    proof["nonce"] = nonce.toStdString();
    proof["signature"] = trustKey.signNonce(nonce).toStdString();
    const Json trusted = co_await api(QStringLiteral("/auth/trust"), QStringLiteral("POST"), std::move(proof));
    co_return answerText(trusted, "token");
}

QCoro::Task<void> VaultSession::initializeVault(Json keyring, const SecureKey& vaultKey) {
    // The trust key goes beside the keyring's members: a new vault always has one.
    keyring["trust_key"] = TrustKey(vaultKey, m_state.userId.value_or(QString())).publicKeyText().toStdString();
    co_await api(QStringLiteral("/vault/initialize"), QStringLiteral("POST"), std::move(keyring));
}
