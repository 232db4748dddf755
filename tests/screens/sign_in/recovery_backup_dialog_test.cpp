// The recovery backup: the dialog that shows the key to keep, with its copy, file and print, and
// the card on the vault screen.

#include "fixtures/equal_advances.h"
#include "fixtures/test_settings.h"
#include "fixtures/virtual_idle_timer.h"
#include "screens/sign_in/recovery_backup_dialog.h"
#include "screens/vault_screen.h"
#include "ui/secret_clipboard.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Drives the recovery backup dialog through its buttons and its direct calls, then checks the
// vault screen in the case where there is no backup. Most tests build a dialog around the same
// key, act on it once or twice, and read the effect from outside: label text, the system
// clipboard, a file on disk, or visibility. wasKept() ties them together: it starts false,
// survives a failed save as false, and turns true after a copy, a save or a print.
const QString kBackup = QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=");
// The 44 characters of kBackup make eleven groups of four: six on the first line, five on the
// second. The dialog and the saved file must both produce exactly this.
const QString kGrouped = QStringLiteral("q83v EjRW eJCr ze8S NFZ4 kKvN\n7xI0 VniQ q83v EjRW eJA=");

// Gives an empty string for a missing or hidden line, so the dialog has to be shown before its
// message can be read.
QString status(const QWidget& dialog) {
    const auto* line = dialog.findChild<QLabel*>("status");
    return line && line->isVisible() ? line->text() : QString();
}

TEST(RecoveryBackupDialog, ShowsTheKeyInGroupsOfFourInTheMonospacedFaceAndForgetsItWhenConcluirClosesIt) {
    SecretClipboard clipboard;
    RecoveryBackupDialog dialog(kBackup, clipboard);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Backup de recuperação");
    auto* backup = dialog.findChild<QLabel*>("backupText");
    EXPECT_EQ(backup->text(), kGrouped);
    EXPECT_TRUE(drawsEqualAdvances(*backup)) << "\"I\" and \"l\" must differ";
    EXPECT_EQ(backup->accessibleName(), kBackup) << "read out as the key, not the dialog's title";
    EXPECT_TRUE(backup->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(dialog.wasKept());

    QTest::mouseClick(dialog.findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // Closing only hides this stack-owned dialog, so the label can still be read and must hold no
    // key, in its text or its accessible name.
    EXPECT_TRUE(backup->text().isEmpty());
    EXPECT_TRUE(backup->accessibleName().isEmpty());
}

TEST(RecoveryBackupDialog, CopiarCopiesTheKeyAsASecretThatLeavesTheClipboard) {
    auto timer = std::make_unique<VirtualIdleTimer>();
    // Taken before the move: the clipboard then owns the timer, but the object stays where it is,
    // so this reference remains usable while the clipboard lives.
    VirtualIdleTimer& time = *timer;
    SecretClipboard clipboard(std::move(timer));
    RecoveryBackupDialog dialog(kBackup, clipboard);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("copyButton"), Qt::LeftButton);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), kBackup) << "the key as typed back, without the spaces between groups";
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(dialog.wasKept());
    EXPECT_TRUE(status(dialog).startsWith("Chave copiada.")) << status(dialog).toStdString();
    auto* key = dialog.findChild<QLabel*>("backupText");
    // The status line that has just appeared changes the layout only once events run, hence the
    // wait instead of an immediate check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return key->height() >= key->sizeHint().height(); }))
        << "the line that appears leaves the key whole";
    // Virtual time jumps by the whole delay, with the dialog still open, so the clearing does not
    // depend on closing it.
    time.advance(clipboard.clearDelay());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST(RecoveryBackupDialog, TheSavedFileExplainsTheKeyAndOnlyItsOwnerMayReadIt) {
    SecretClipboard clipboard;
    RecoveryBackupDialog dialog(kBackup, clipboard);
    dialog.show();
    QTemporaryDir folder;

    // The subfolder was never created, so the file cannot be opened. This goes first because a
    // successful save would already have set wasKept().
    EXPECT_FALSE(dialog.saveTo(folder.filePath(QStringLiteral("sem-pasta/backup.txt"))));
    EXPECT_EQ(status(dialog), "Não foi possível salvar o arquivo. Escolha outra pasta.");
    EXPECT_FALSE(dialog.wasKept()) << "a failed save keeps nothing";

    const QString path = folder.filePath(QStringLiteral("backup.txt"));
    ASSERT_TRUE(dialog.saveTo(path));
    EXPECT_TRUE(dialog.wasKept());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text, RecoveryBackupDialog::fileText(kBackup));
    EXPECT_TRUE(text.startsWith("Ferrovane · backup de recuperação\n\nEsta chave recupera seu cofre"));
    EXPECT_TRUE(text.endsWith("Chave de recuperação:\n\n" + kGrouped + "\n"));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits. What is left must be exactly read and write for the
    // owner, with nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(RecoveryBackupDialog, PrintingPutsTheKeyOnPaper) {
    SecretClipboard clipboard;
    RecoveryBackupDialog dialog(kBackup, clipboard);
    QTemporaryDir folder;
    QPrinter printer;
    // PDF output needs no real printer. The dialog is not shown here, so printing must also work
    // while it is hidden.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("backup.pdf")));
    dialog.print(printer);
    EXPECT_TRUE(dialog.wasKept());
    EXPECT_GT(QFile(printer.outputFileName()).size(), 0);
}

TEST(RecoveryBackupDialog, AClickOutsideClosesIt) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    SecretClipboard clipboard;
    auto* dialog = new RecoveryBackupDialog(kBackup, clipboard, &window);
    dialog->show();
    // The click is delivered to the parent window itself, not to the dialog, which is what makes
    // it an outside click.
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(RecoveryBackupDialog, WithoutABackupShowRecoveryOpensNothingAndNoCardIsShown) {
    const VaultCrypto crypto;
    VaultScreen screen(crypto, testSettings(), nullptr);
    screen.show();
    screen.session().acceptSession("token", "user-1");
    // The vault is opened with a key alone and no backup is handed over, so showRecovery() has
    // nothing to show and must leave dialogOpen false.
    screen.session().openVault(crypto.randomKey());
    EXPECT_FALSE(screen.findChild<QWidget*>("recoveryCard")->isVisible());
    screen.showRecovery();
    EXPECT_EQ(screen.findChild<RecoveryBackupDialog*>(), nullptr);
    EXPECT_FALSE(screen.session().state().dialogOpen);
}

} // namespace
