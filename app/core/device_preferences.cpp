#include "core/device_preferences.h"

#include <QDir>
#include <QSettings>
#include <algorithm>

namespace {
const QString kClipboardClearKey = QStringLiteral("clipboard/clearAfterSeconds");

// One key per account: a user id is a UUID, which needs no escaping in a settings key.
QString recoveryBackupKey(const QString& userId) {
    return QStringLiteral("recoveryBackupKept/") + userId;
}

bool offered(std::chrono::seconds delay) {
    const auto& choices = DevicePreferences::kClipboardClearChoices;
    return std::find(choices.begin(), choices.end(), delay) != choices.end();
}
} // namespace

DevicePreferences::DevicePreferences(const QString& supportDirectory)
    : m_file(QDir(supportDirectory).filePath(QStringLiteral("preferences.ini"))) {}

std::chrono::seconds DevicePreferences::clipboardClearDelay() const {
    bool number = false;
    const std::chrono::seconds saved(
        QSettings(m_file, QSettings::IniFormat).value(kClipboardClearKey).toLongLong(&number));
    return number && offered(saved) ? saved : kDefaultClipboardClearDelay;
}

bool DevicePreferences::setClipboardClearDelay(std::chrono::seconds delay) {
    if (!offered(delay)) return false;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(kClipboardClearKey, static_cast<qlonglong>(delay.count()));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool DevicePreferences::recoveryBackupKept(const QString& userId) const {
    return !userId.isEmpty() && QSettings(m_file, QSettings::IniFormat).value(recoveryBackupKey(userId)).toBool();
}

bool DevicePreferences::setRecoveryBackupKept(const QString& userId) {
    if (userId.isEmpty()) return false;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(recoveryBackupKey(userId), true);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
