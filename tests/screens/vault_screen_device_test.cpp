/*
 * Walks one vault screen through two PIN prompts against a fake keychain: the first is answered,
 * the second is cut off by a lock. Each device call returns a task that waits on the dialog, so
 * the test handles the dialog first and runs the task to its end afterwards.
 */
#include "fixtures/fake_plugins.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "fixtures/test_settings.h"
#include "core/failures.h"
#include "screens/vault_screen.h"
#include "storage/pin_fixture.h"
#include "storage/device_access.h"
#include "screens/devices/pin_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Visibility is checked because a closed dialog can still be a child of the screen, and a second
// prompt would otherwise return the first one.
PinDialog* shownPinDialog(const QWidget& screen) {
    for (PinDialog* dialog : screen.findChildren<PinDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// The PIN dialog the prompt opens once the keychain has answered.
PinDialog* awaitPinDialog(const QWidget& screen) {
    // The wait runs the event loop, which lets the keychain's answer arrive; on a timeout the
    // result is null.
    return QTest::qWaitFor([&] { return shownPinDialog(screen) != nullptr; }) ? shownPinDialog(screen) : nullptr;
}

TEST(VaultScreenDevice, ThePinIsAskedInThePinDialogAndALockForgetsItAndClosesTheDialog) {
    BinaryMessenger messenger;
    FakeKeychain keychain(messenger);
    FakeOwnerCheck owner(messenger, false);
    keychain.setItem("test.ferrovane.pin", "pin_account", text(pinRecord()));
    const VaultCrypto crypto;
    VaultScreen screen(crypto, testSettings(), &messenger);
    screen.show();

    // Held rather than run: running it here would wait for a PIN that has not been typed yet.
    auto reading = screen.session().device().read();
    PinDialog* dialog = awaitPinDialog(screen);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Desbloqueie seu cofre");
    QTest::keyClicks(dialog->findChild<QLineEdit*>("pinField"), kRightPin);
    QTest::keyClick(dialog->findChild<QLineEdit*>("pinField"), Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(reading)), savedAccess("token-1"));

    // Until the vault locks, saving reuses the PIN just entered.
    runTask(screen.session().device().save(savedAccess("token-2")));
    screen.session().lock();
    auto saving = screen.session().device().save(savedAccess("token-3"));
    ASSERT_NE(awaitPinDialog(screen), nullptr);
    screen.session().lock();
    try {
        // The task is finished only now, so the cancellation raised by the lock comes out here as
        // an exception.
        runTask(std::move(saving));
        ADD_FAILURE() << "the save went on after the lock";
    } catch (const MessageFailure& failure) {
        EXPECT_EQ(failure.text(), "Desbloqueio cancelado.");
    }
    EXPECT_EQ(shownPinDialog(screen), nullptr);
}

} // namespace
