// Offline mode: the session opened read-only from the offline copy on this device.

#include "session/vault_session.h"

#include "core/failures.h"
#include "storage/device_access.h"

#include <QFileInfo>

VaultCache& VaultSession::getCache() {
    if (!m_state.cache) m_state.cache.emplace(m_settings.supportDirectory);
    return *m_state.cache;
}

void VaultSession::offlineEntry(std::optional<QString> expectedUid, std::optional<QString> expectedKeyId) {
    std::optional<Json> document = getCache().read();
    if (!document)
        throw MessageFailure(QStringLiteral("Entre na conta e sincronize seu cofre antes de usar o acesso offline."));
    // read() checked the document: these members are present and of the right types.
    const QString userId = QString::fromStdString((*document)["user_id"].get<std::string>());
    const Json& keyring = (*document)["keyring"];
    const QString keyId = QString::fromStdString(keyring["key_id"].get<std::string>());
    if ((expectedUid && *expectedUid != userId) || (expectedKeyId && *expectedKeyId != keyId))
        throw MessageFailure(QStringLiteral("O cache offline pertence a outra conta ou chave."));

    std::optional<QDateTime> syncedAt;
    if (document->contains("synced_at"))
        syncedAt = QDateTime::fromString(QString::fromStdString((*document)["synced_at"].get<std::string>()),
                                         Qt::ISODateWithMs)
                       .toUTC();
    m_state.userId = userId;
    acceptKeyring(keyring);
    m_state.syncedAt = syncedAt;
    m_state.offline = true;
    m_state.recoveryMode = false;
    m_state.cacheData = std::move(document);
    emit changed();
}

QCoro::Task<void> VaultSession::openOffline() {
    if (!QFileInfo::exists(getCache().filePath()))
        throw MessageFailure(QStringLiteral("Entre na conta e sincronize seu cofre antes de usar o acesso offline."));
    QPointer<VaultSession> self{this};
    const bool savedAccess = co_await m_device->hasSavedAccess();
    if (!self) co_return;
    if (savedAccess) {
        // The saved access names the account and key the copy must belong to, and holds the key.
        m_state.rememberedDevice = true;
        co_await deviceUnlock(true);
    } else {
        // The panel then asks for the former vault password or the recovery key.
        offlineEntry();
    }
}
