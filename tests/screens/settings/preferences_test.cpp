// "Preferências" from the account menu: it shows the device's saved clipboard time, saves a new
// choice at once and the copies follow it; a choice that cannot be saved says so and changes nothing.

#include "core/device_preferences.h"
#include "fixtures/qt_printers.h"
#include "fixtures/test_settings.h"
#include "screens/settings/preferences_dialog.h"
#include "screens/vault_screen.h"
#include "ui/compact_menu.h"
#include "ui/secret_clipboard.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

// Each test builds its screen itself through openScreen(), because the saved preference has to be
// in place, or made impossible to save, before the screen reads it.
class PreferencesTest : public ::testing::Test {
protected:
    // A vault screen, signed in, keeping its data in folder.
    void openScreen(const QString& folder) {
        // Only the data folder differs from the shared test settings. Calling this again with the
        // same folder after screen.reset() is how a test imitates a restart of the app.
        AppSettings settings = testSettings();
        settings.supportDirectory = folder;
        screen = std::make_unique<VaultScreen>(crypto, settings, nullptr);
        screen->resize(900, 700);
        screen->show();
        // The session is filled in by hand with a token and a random key, so the vault counts as
        // open without any server or password.
        screen->session().acceptSession("token", "user-1");
        screen->session().openVault(crypto.randomKey());
    }
    PreferencesDialog* openDialog() const {
        // The action is triggered directly, without popping the menu up, and the dialog is looked
        // for on the next line without waiting. It therefore has to be on screen by the time
        // trigger() returns.
        screen->findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>("preferences")->trigger();
        auto* dialog = screen->findChild<PreferencesDialog*>();
        // A failed EXPECT does not stop the function, so a null dialog can still be returned.
        // Callers assert on the result before they use it.
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
    static FvCompactMenu* clearMenu(const PreferencesDialog& dialog) {
        return dialog.findChild<FvCompactMenu*>("clipboardClearMenu");
    }
    // The id is the delay in seconds as text: "120" looks for the button "option:120", and "0" is
    // the choice that clears only on locking. A failed ASSERT leaves this helper only, so the test
    // carries on and its later expectations fail as well.
    static void choose(const PreferencesDialog& dialog, const char* id) {
        FvCompactMenu* menu = clearMenu(dialog);
        QTest::mouseClick(menu, Qt::LeftButton);
        ASSERT_NE(menu->popup(), nullptr);
        auto* option = menu->popup()->findChild<QPushButton*>(QStringLiteral("option:") + QLatin1String(id));
        ASSERT_NE(option, nullptr) << id;
        QTest::mouseClick(option, Qt::LeftButton);
    }
    // The reference points into the current screen and must not be kept across screen.reset().
    SecretClipboard& clipboard() const { return *screen->findChild<SecretClipboard*>(); }

    // Members are destroyed in reverse order: the screen first, then the crypto it was built with,
    // and the folder last, when no screen is left to use it.
    QTemporaryDir home;
    VaultCrypto crypto;
    std::unique_ptr<VaultScreen> screen;
};

TEST_F(PreferencesTest, TheDialogShowsTheSavedChoiceAndSavesANewOneAtOnce) {
    const QString folder = QDir(home.path()).filePath(QStringLiteral("data"));
    // Saved before the screen exists, to prove that the value is read at start. 60 seconds is
    // chosen because it differs from the 30 seconds that apply when nothing was saved.
    ASSERT_TRUE(DevicePreferences(folder).setClipboardClearDelay(seconds(60)));
    openScreen(folder);
    EXPECT_EQ(clipboard().clearDelay(), seconds(60));

    PreferencesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Preferências");
    EXPECT_EQ(clearMenu(*dialog)->accessibleName(), "Após 1 minuto");
    EXPECT_TRUE(screen->session().state().dialogOpen);
    QTest::mouseClick(clearMenu(*dialog), Qt::LeftButton);
    QStringList offered;
    for (const QPushButton* option : clearMenu(*dialog)->popup()->findChildren<QPushButton*>())
        offered << option->accessibleName();
    // The comparison covers the order too, so a choice that is added, removed or moved fails here.
    EXPECT_EQ(offered,
              QStringList({"Só ao bloquear", "Após 15 segundos", "Após 30 segundos", "Após 1 minuto", "Após 2 minutos"}));
    // choose() begins with a click that has to open the menu, so the popup opened for reading is
    // closed first.
    clearMenu(*dialog)->popup()->close();

    choose(*dialog, "0");
    EXPECT_EQ(clearMenu(*dialog)->accessibleName(), "Só ao bloquear");
    // A new DevicePreferences on the same folder reads what was really stored, not what the dialog
    // holds. Zero must come back as zero and not be taken for "nothing saved", which would give
    // 30.
    EXPECT_EQ(DevicePreferences(folder).clipboardClearDelay(), seconds(0));
    EXPECT_EQ(clipboard().clearDelay(), seconds(0));
    EXPECT_FALSE(dialog->findChild<QLabel*>("errorLine")->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(screen->session().state().dialogOpen);

    // A new start of the app reads the choice again.
    screen.reset();
    // The same folder with a new screen: the zero can only come from what the first screen stored.
    openScreen(folder);
    EXPECT_EQ(clipboard().clearDelay(), seconds(0));
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(clearMenu(*dialog)->accessibleName(), "Só ao bloquear");
}

TEST_F(PreferencesTest, AChoiceThatCannotBeSavedSaysSoAndChangesNothing) {
    // A file where the data folder should be: nothing can be written under it.
    const QString blocked = QDir(home.path()).filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    openScreen(blocked);
    PreferencesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // 120 differs from the 30 seconds in force, so a choice applied in spite of the failed save
    // would show in both the menu and the clipboard.
    choose(*dialog, "120");
    EXPECT_TRUE(dialog->findChild<QLabel*>("errorLine")->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>("errorLine")->text(), "Não foi possível salvar a preferência.");
    EXPECT_EQ(clearMenu(*dialog)->accessibleName(), "Após 30 segundos");
    EXPECT_EQ(clipboard().clearDelay(), seconds(30));
    // The dialog grows for the message instead of cutting the text above it.
    const auto* description = dialog->findChild<QLabel*>("clipboardDescription");
    // heightForWidth() is the height the wrapped text needs at the label's present width; anything
    // lower would cut off its last line.
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
}

} // namespace
