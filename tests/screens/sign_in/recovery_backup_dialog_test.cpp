// The recovery backup: its card on the vault screen and the dialog that shows the key.

#include "fixtures/test_settings.h"
#include "screens/sign_in/recovery_backup_dialog.h"
#include "screens/vault_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kBackup = QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=");

TEST(RecoveryBackupDialog, ShowsTheKeySelectableAndForgetsItWhenConcluirClosesIt) {
    RecoveryBackupDialog dialog(kBackup);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Backup de recuperação");
    auto* backup = dialog.findChild<QLabel*>("backupText");
    EXPECT_EQ(backup->text(), kBackup);
    EXPECT_TRUE(backup->textInteractionFlags() & Qt::TextSelectableByMouse);

    QTest::mouseClick(dialog.findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(backup->text().isEmpty());
}

TEST(RecoveryBackupDialog, AClickOutsideClosesIt) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto* dialog = new RecoveryBackupDialog(kBackup, &window);
    dialog->show();
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(RecoveryBackupDialog, WithoutABackupShowRecoveryOpensNothingAndNoCardIsShown) {
    const VaultCrypto crypto;
    VaultScreen screen(crypto, testSettings(), nullptr);
    screen.show();
    screen.session().acceptSession("token", "user-1");
    screen.session().openVault(crypto.randomKey());
    EXPECT_FALSE(screen.findChild<QWidget*>("recoveryCard")->isVisible());
    screen.showRecovery();
    EXPECT_EQ(screen.findChild<RecoveryBackupDialog*>(), nullptr);
    EXPECT_FALSE(screen.session().state().dialogOpen);
}

} // namespace
