/*
 * Reads and writes the preferences through a QSettings object opened on the same INI file for each
 * call, so no value is cached between calls. Setters call sync() before looking at status(),
 * because setValue() alone does not show whether the file could be written. Values with a limited
 * range are checked in both directions: the clipboard delay against the offered choices, the
 * generator's settings through bounded().
 */
#include "core/device_preferences.h"

#include <QDir>
#include <QSettings>
#include <algorithm>

namespace {
const QString kClipboardClearKey = QStringLiteral("clipboard/clearAfterSeconds");
const QString kGeneratorGroup = QStringLiteral("generator");

// One key per account: a user id is a UUID, which needs no escaping in a settings key.
QString recoveryBackupKey(const QString& userId) {
    // The slash puts the accounts' entries in one group of the INI file, with the user id as the
    // key inside it.
    return QStringLiteral("recoveryBackupKept/") + userId;
}

// Only an exact match counts: 30 seconds is offered, 45 is not.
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
    // A missing or non-numeric value converts to 0, which is also the choice for never clearing,
    // so the number flag must tell them apart. A saved 0 stays 0, while a missing value or a saved
    // 45 gives 30 seconds.
    return number && offered(saved) ? saved : kDefaultClipboardClearDelay;
}

bool DevicePreferences::setClipboardClearDelay(std::chrono::seconds delay) {
    // Refused before the file is opened, so the saved choice stays as it was.
    if (!offered(delay)) return false;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(kClipboardClearKey, static_cast<qlonglong>(delay.count()));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

GeneratorSettings DevicePreferences::generatorSettings() const {
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(kGeneratorGroup);
    const GeneratorSettings defaults;
    GeneratorSettings saved;
    // Any other text, or none, means characters.
    const bool passphrase = settings.value(QStringLiteral("mode")).toString() == u"passphrase";
    saved.mode = passphrase ? GeneratorSettings::Mode::Passphrase : GeneratorSettings::Mode::Characters;
    // The default stands in only for a missing key. Text that is not a number converts to 0, which
    // bounded() then raises to 8 rather than to the default 24.
    saved.length = settings.value(QStringLiteral("length"), defaults.length).toInt();
    saved.upper = settings.value(QStringLiteral("upper"), defaults.upper).toBool();
    saved.lower = settings.value(QStringLiteral("lower"), defaults.lower).toBool();
    saved.digits = settings.value(QStringLiteral("digits"), defaults.digits).toBool();
    saved.symbols = settings.value(QStringLiteral("symbols"), defaults.symbols).toBool();
    saved.avoidLookAlikes = settings.value(QStringLiteral("avoidLookAlikes"), defaults.avoidLookAlikes).toBool();
    saved.words = settings.value(QStringLiteral("words"), defaults.words).toInt();
    saved.separator = settings.value(QStringLiteral("separator"), defaults.separator).toString();
    saved.capitalise = settings.value(QStringLiteral("capitalise"), defaults.capitalise).toBool();
    saved.addDigit = settings.value(QStringLiteral("addDigit"), defaults.addDigit).toBool();
    // The file may hold values outside the ranges: a length of 500 comes back as 128, an unknown
    // separator as "-", and all four kinds switched off as lower case alone.
    return saved.bounded();
}

bool DevicePreferences::setGeneratorSettings(const GeneratorSettings& chosen) {
    // Out-of-range choices are adjusted, not refused: 20 words are saved as 12 and the call can
    // still return true.
    const GeneratorSettings bounded = chosen.bounded();
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(kGeneratorGroup);
    const bool passphrase = bounded.mode == GeneratorSettings::Mode::Passphrase;
    settings.setValue(QStringLiteral("mode"), passphrase ? QStringLiteral("passphrase") : QStringLiteral("characters"));
    settings.setValue(QStringLiteral("length"), bounded.length);
    settings.setValue(QStringLiteral("upper"), bounded.upper);
    settings.setValue(QStringLiteral("lower"), bounded.lower);
    settings.setValue(QStringLiteral("digits"), bounded.digits);
    settings.setValue(QStringLiteral("symbols"), bounded.symbols);
    settings.setValue(QStringLiteral("avoidLookAlikes"), bounded.avoidLookAlikes);
    settings.setValue(QStringLiteral("words"), bounded.words);
    settings.setValue(QStringLiteral("separator"), bounded.separator);
    settings.setValue(QStringLiteral("capitalise"), bounded.capitalise);
    settings.setValue(QStringLiteral("addDigit"), bounded.addDigit);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool DevicePreferences::recoveryBackupKept(const QString& userId) const {
    // Without an account there is no entry to look up, and a missing entry converts to false.
    return !userId.isEmpty() && QSettings(m_file, QSettings::IniFormat).value(recoveryBackupKey(userId)).toBool();
}

bool DevicePreferences::setRecoveryBackupKept(const QString& userId) {
    if (userId.isEmpty()) return false;
    QSettings settings(m_file, QSettings::IniFormat);
    // Only true is written here; the absence of the key stands for "not kept".
    settings.setValue(recoveryBackupKey(userId), true);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool DevicePreferences::browserBridgeEnabled() const {
    // A missing key converts to false, which keeps the bridge off by default.
    return QSettings(m_file, QSettings::IniFormat).value(QStringLiteral("browserBridge/enabled")).toBool();
}

bool DevicePreferences::setBrowserBridgeEnabled(bool enabled) {
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("browserBridge/enabled"), enabled);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
