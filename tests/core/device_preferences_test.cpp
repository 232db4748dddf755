// This device's preferences: a saved choice reads back, from a folder that does not exist yet, and
// anything but one of the offered choices reads as the default; the generator's choices read back
// inside their ranges.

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
        // Each call builds its own DevicePreferences, so the choice has to come back through what
        // was stored and not from the object that saved it.
        ASSERT_TRUE(DevicePreferences(folder).setClipboardClearDelay(choice));
        EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), choice);
    }
    EXPECT_FALSE(DevicePreferences(folder).setClipboardClearDelay(seconds(7)));
    // The refused 7 leaves the stored value alone: 120 is the choice the loop saved last, not the
    // default of 30.
    EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), seconds(120));

    for (const QString& written : {QStringLiteral("7"), QStringLiteral("-15"), QStringLiteral("trinta")}) {
        // The temporary QSettings is destroyed at the end of this statement, which writes the file
        // out before the next line reads it. The values stand for a number not on offer, a
        // negative one and text that is no number.
        QSettings(QDir(folder).filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("clipboard/clearAfterSeconds"), written);
        EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), seconds(30)) << written.toStdString();
    }
}

TEST(DevicePreferences, GeneratorChoicesReadBackInsideTheirRanges) {
    QTemporaryDir home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("data"));
    EXPECT_EQ(DevicePreferences(folder).generatorSettings(), GeneratorSettings());

    GeneratorSettings chosen;
    chosen.mode = GeneratorSettings::Mode::Passphrase;
    chosen.length = 40;
    chosen.symbols = false;
    chosen.avoidLookAlikes = false;
    chosen.words = 7;
    chosen.separator = QStringLiteral(" ");
    chosen.capitalise = true;
    chosen.addDigit = true;
    ASSERT_TRUE(DevicePreferences(folder).setGeneratorSettings(chosen));
    EXPECT_EQ(DevicePreferences(folder).generatorSettings(), chosen);

    // A file edited by hand cannot push the generator outside what it offers.
    QSettings file(QDir(folder).filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    // Out-of-range numbers move to the nearest bound: 100000 reads as kMaxLength and 1 as
    // kMinWords. A separator that is not offered has no nearest value, so it reads as "-".
    file.setValue(QStringLiteral("generator/length"), 100000);
    file.setValue(QStringLiteral("generator/words"), 1);
    file.setValue(QStringLiteral("generator/separator"), QStringLiteral("'; rm"));
    // With all four kinds off there would be no characters to draw from, so reading turns lower
    // back on.
    for (const char* kind : {"upper", "lower", "digits", "symbols"})
        file.setValue(QStringLiteral("generator/") + QLatin1String(kind), false);
    // This QSettings stays alive until the test ends, so the changes must be written out
    // explicitly before another object reads the file.
    file.sync();
    const GeneratorSettings read = DevicePreferences(folder).generatorSettings();
    EXPECT_EQ(read.length, GeneratorSettings::kMaxLength);
    EXPECT_EQ(read.words, GeneratorSettings::kMinWords);
    EXPECT_EQ(read.separator, QStringLiteral("-"));
    EXPECT_TRUE(read.lower);
}

TEST(DevicePreferences, AKeptRecoveryBackupIsRememberedForItsAccountOnly) {
    QTemporaryDir home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("data"));
    EXPECT_FALSE(DevicePreferences(folder).recoveryBackupKept(QStringLiteral("user-1")));
    ASSERT_TRUE(DevicePreferences(folder).setRecoveryBackupKept(QStringLiteral("user-1")));
    EXPECT_TRUE(DevicePreferences(folder).recoveryBackupKept(QStringLiteral("user-1")));
    EXPECT_FALSE(DevicePreferences(folder).recoveryBackupKept(QStringLiteral("user-2")));
    // An empty account id is refused on saving and reads as not kept, so it cannot act as a shared
    // entry.
    EXPECT_FALSE(DevicePreferences(folder).setRecoveryBackupKept(QString()));
    EXPECT_FALSE(DevicePreferences(folder).recoveryBackupKept(QString()));
}

} // namespace
