// This device as the account knows it: the marker that it has signed in before (it pre-fills the
// e-mail and holds no secret), and trusting it so that its access is saved.

#include "session/vault_session.h"

#include "core/failures.h"
#include "session/saved_access.h"
#include "storage/device_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

void writeMarker(const QString& path, const QString& email) {
    Json marker = Json::object();
    marker["email"] = email.toStdString();
    const std::string text = dumpJson(marker);
    QSaveFile file(path);
    // QSaveFile's commit flushes the file to disk before it takes the marker's name.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        throw MessageFailure(QStringLiteral("Não foi possível salvar o acesso neste dispositivo."));
}

} // namespace

const QString& VaultSession::deviceName() {
    static const QString name = QStringLiteral("Ferrovane em linux");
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

QCoro::Task<void> VaultSession::saveDevice(const SecureKey* key, std::optional<Json> keyring) {
    if (m_state.offline || !m_state.token || !m_state.userId) co_return;
    QPointer<VaultSession> self{this};
    beginDeviceOperation();
    try {
        const Json trusted = co_await api(QStringLiteral("/auth/trust"), QStringLiteral("POST"), Json::object());
        if (!self) co_return;
        m_state.token = answerText(trusted, "token");

        const SavedAccess access{*m_state.userId,
                                 m_state.emailField,
                                 *m_state.token,
                                 keyring ? std::move(keyring) : m_state.keyring,
                                 key ? key : &m_state.vaultKey,
                                 m_state.recoveryBackup};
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
