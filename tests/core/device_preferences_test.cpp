// This device's preferences: a saved choice reads back, from a folder that does not exist yet, and
// anything but one of the offered choices reads as the default.

#include "core/device_preferences.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

TEST(DevicePreferences, ASavedClipboardDelayReadsBackAndAnythingElseIsTheDefault) {
    QTemporaryDir home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("data"));
    EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), seconds(30));
    for (seconds choice : DevicePreferences::kClipboardClearChoices) {
        ASSERT_TRUE(DevicePreferences(folder).setClipboardClearDelay(choice));
        EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), choice);
    }
    EXPECT_FALSE(DevicePreferences(folder).setClipboardClearDelay(seconds(7)));
    EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), seconds(120));

    for (const QString& written : {QStringLiteral("7"), QStringLiteral("-15"), QStringLiteral("trinta")}) {
        QSettings(QDir(folder).filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("clipboard/clearAfterSeconds"), written);
        EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), seconds(30)) << written.toStdString();
    }
}

TEST(DevicePreferences, AKeptRecoveryBackupIsRememberedForItsAccountOnly) {
    QTemporaryDir home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("data"));
    EXPECT_FALSE(DevicePreferences(folder).recoveryBackupKept(QStringLiteral("user-1")));
    ASSERT_TRUE(DevicePreferences(folder).setRecoveryBackupKept(QStringLiteral("user-1")));
    EXPECT_TRUE(DevicePreferences(folder).recoveryBackupKept(QStringLiteral("user-1")));
    EXPECT_FALSE(DevicePreferences(folder).recoveryBackupKept(QStringLiteral("user-2")));
    EXPECT_FALSE(DevicePreferences(folder).setRecoveryBackupKept(QString()));
    EXPECT_FALSE(DevicePreferences(folder).recoveryBackupKept(QString()));
}

} // namespace
