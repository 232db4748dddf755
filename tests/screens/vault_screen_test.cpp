/*
 * Tests the whole vault screen from outside, by finding widgets by object name, acting on them and
 * comparing what shows with the session's state. Session calls such as acceptSession and openVault
 * put the screen in a signed-in or unlocked state without going through the entry forms. Locks
 * then come from the button, a key, the idle timer or the window being hidden, and the tests read
 * the result from hasVaultKey and the visible widgets. Operations are started as tasks and
 * finished with runTask, which leaves a gap in which the busy state can be seen. The last test
 * uses its own screen and a scripted server, since account dialogs make requests.
 */
#include "core/failures.h"
#include "fixtures/delayed_outcomes.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_server.h"
#include "fixtures/shown_as_typed.h"
#include "fixtures/test_settings.h"
#include "fixtures/virtual_idle_timer.h"
#include "screens/vault_screen.h"
#include "screens/workspace/vault_workspace.h"
#include "ui/secret_clipboard.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Gives each test a fresh, shown screen with no session, at 900 pixels wide and on a clock the
// test moves by hand.
class VaultScreenTest : public ::testing::Test {
protected:
    VaultScreenTest() {
        auto timer = std::make_unique<VirtualIdleTimer>();
        // The raw pointer is taken before ownership moves to the screen, so it can be used only
        // while the screen lives.
        idle = timer.get();
        screen = std::make_unique<VaultScreen>(crypto, testSettings(), nullptr, std::move(timer));
        screen->resize(900, 700);
        screen->show();
    }
    QString messageLine() const { return screen->findChild<QLabel*>("messageLine")->text(); }
    bool progressShown() const { return screen->findChild<QProgressBar*>("progress")->isVisible(); }

    VaultSession& session() const { return screen->session(); }

    // Declared before the screen, so it is destroyed after it.
    VaultCrypto crypto;
    VirtualIdleTimer* idle = nullptr;
    std::unique_ptr<VaultScreen> screen;
};

} // namespace

TEST_F(VaultScreenTest, TheProgressBarShowsWhileBusyAndTheMessageLineShowsTheFailure) {
    // A QCoro task starts as soon as it is called and runs to its first suspension, so the
    // operation is already under way here and the bar can be checked before runTask finishes it.
    QCoro::Task<bool> running =
        session().run([] { return throwing([] { return ServerFailure("Senha incorreta."); }); });
    EXPECT_TRUE(progressShown());
    EXPECT_FALSE(screen->findChild<QLabel*>("messageLine")->isVisible());
    runTask(std::move(running));
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(screen->findChild<QLabel*>("messageLine")->isVisible());
    EXPECT_EQ(messageLine(), "Senha incorreta.");
    // The role property is what tells a failure from an ordinary message, apart from the text.
    EXPECT_EQ(screen->findChild<QLabel*>("messageLine")->property("role"), "error");

    // The next operation that does not fail leaves no failure's colour behind.
    runTask(session().run([] { return succeeds(); }));
    EXPECT_EQ(screen->findChild<QLabel*>("messageLine")->property("role"), "muted");
}

TEST_F(VaultScreenTest, FailureTextsFromTheServerShowAsTyped) {
    // The markup goes through as a server failure, so the label has to treat it as plain text
    // rather than as rich text.
    runTask(session().run([] { return throwing([] { return ServerFailure(kMarkup); }); }));
    expectShownAsTyped(screen->findChild<QLabel*>("messageLine"), "message line");

    session().acceptSession("token", "user-1");
    session().openVault(crypto.randomKey());
    auto* workspace = screen->findChild<VaultWorkspace*>();
    ASSERT_NE(workspace, nullptr);
    auto* errorLine = screen->findChild<QLabel*>("workspaceError");
    // The first sharing refresh finds no server: the failure below comes after its own, if any.
    static_cast<void>(QTest::qWaitFor([&] { return !errorLine->text().isEmpty(); }, 5000));
    runTask(workspace->perform([] { return throwing([] { return ServerFailure(kMarkup); }); }));
    expectShownAsTyped(errorLine, "workspace error line");
}

TEST_F(VaultScreenTest, ALockClosesDialogsAndShowsThePanelAgain) {
    session().acceptSession("token", "user-1");
    session().openVault(crypto.randomKey());
    EXPECT_TRUE(screen->findChild<QWidget*>("workspaceArea")->isVisible());
    // The screen is the parent, which makes the dialog one of its children and leaves the screen
    // to delete it.
    auto* dialog = new QDialog(screen.get());
    // open() returns at once, unlike exec(), so the test can go on to press the lock button behind
    // the dialog.
    dialog->open();
    ASSERT_TRUE(dialog->isVisible());

    QTest::mouseClick(screen->findChild<QPushButton*>("lockButton"), Qt::LeftButton);
    EXPECT_FALSE(session().state().hasVaultKey());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("entryPanel")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("workspaceArea")->isVisible());
}

TEST_F(VaultScreenTest, ALockTakesACopiedSecretOffTheClipboard) {
    session().openVault(crypto.randomKey());
    auto* clipboard = screen->findChild<SecretClipboard*>();
    ASSERT_NE(clipboard, nullptr);
    clipboard->copySecret(QStringLiteral("s3nha"));
    // Asserted before the lock; without it, an empty clipboard at the end could just mean that
    // nothing was copied.
    ASSERT_EQ(QGuiApplication::clipboard()->text(), "s3nha");
    QTest::mouseClick(screen->findChild<QPushButton*>("lockButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST_F(VaultScreenTest, TheWorkspaceThemeFollowsTheWidthAcrossSixHundredPixelsBothWays) {
    // The new-entry button is 44 pixels tall in the compact theme and 36 in the wide one.
    const auto newEntryHeight = [this] {
        return screen->findChild<QPushButton*>("newEntry")->minimumSizeHint().height();
    };
    // Narrowed before the vault opens, so the workspace first appears in the compact theme. The
    // heights then go 44, 36 and 44 as the width goes 560, 900 and 560.
    screen->resize(560, 700);
    session().openVault(crypto.randomKey());
    ASSERT_NE(screen->findChild<QPushButton*>("newEntry"), nullptr);
    const int compact = newEntryHeight();
    screen->resize(900, 700);
    EXPECT_LT(newEntryHeight(), compact);
    screen->resize(560, 700);
    EXPECT_EQ(newEntryHeight(), compact);
}

TEST_F(VaultScreenTest, CtrlFWorksWhereverTheKeyboardIsInTheWindow) {
    session().openVault(crypto.randomKey());
    // The workspace shows once its layout has run.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->findChild<VaultWorkspace*>()->isVisible(); }));
    // A widget of the window outside the workspace.
    auto* footer = screen->findChild<QLabel*>("footer");
    // The key is sent to a label that has no use for it, so the search can open only through a
    // shortcut that covers the window.
    QTest::keyClick(footer, Qt::Key_F, Qt::ControlModifier);
    auto* search = screen->findChild<QLineEdit*>("searchField");
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(search->hasFocus());
}

TEST_F(VaultScreenTest, CtrlLLocksFromAnywhereAndTheMenuListsTheKeys) {
    session().openVault(crypto.randomKey());
    EXPECT_EQ(screen->findChild<QPushButton*>("lockButton")->toolTip(), "Bloquear cofre (Ctrl+L)");
    QTest::keyClick(screen.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(session().state().hasVaultKey());

    // The vault is locked by now, so the list of keys has to open without a vault key. Triggering
    // the action directly avoids having to show the menu.
    screen->findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>("shortcuts")->trigger();
    auto* keys = screen->findChild<QMessageBox*>("shortcutsDialog");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->windowTitle(), "Atalhos de teclado");
    EXPECT_TRUE(keys->text().contains("Ctrl+L\tBloquear cofre"));
}

// The period is 300 seconds of virtual time. The press comes at 299 and starts a new period, so
// another 299 leaves the vault open; the letter typed then changes nothing, and one more second
// completes the 300 and locks.
TEST_F(VaultScreenTest, APointerPressRestartsTheInactivityPeriodAndAKeyDoesNot) {
    session().openVault(crypto.randomKey());
    idle->advance(std::chrono::seconds(299));
    ASSERT_TRUE(session().state().hasVaultKey());

    QTest::mouseClick(screen->findChild<QWidget*>("footer"), Qt::LeftButton);
    idle->advance(std::chrono::seconds(299));
    EXPECT_TRUE(session().state().hasVaultKey()) << "the press did not restart the full period";

    // Typing is not presence.
    QTest::keyClick(screen.get(), Qt::Key_A);
    idle->advance(std::chrono::seconds(1));
    EXPECT_FALSE(session().state().hasVaultKey());
    // One timeout gives one lock; a repeated lock would raise the epoch further.
    EXPECT_EQ(session().state().lockEpoch, 1u);
}

TEST_F(VaultScreenTest, MinimisingOrHidingTheWindowLocksExceptDuringADeviceOperation) {
    session().openVault(crypto.randomKey());
    // Begin and end form a pair around the prompt. Between them a hidden window does not lock, and
    // the lock is put off until the end call rather than dropped.
    session().beginDeviceOperation();
    screen->showMinimized();
    EXPECT_TRUE(session().state().hasVaultKey()) << "a device prompt must not lock the vault";

    // The operation ends while the app is still hidden: now it locks.
    session().endDeviceOperation();
    EXPECT_FALSE(session().state().hasVaultKey());

    // The window is shown again before the vault opens, so the hide() that follows is the change
    // that locks.
    screen->showNormal();
    session().openVault(crypto.randomKey());
    screen->hide();
    EXPECT_FALSE(session().state().hasVaultKey());
}

// No session is accepted here, so the frame is in its signed-out form: updates and about have
// their own buttons and the account menu is hidden.
TEST_F(VaultScreenTest, FrameShowsTitleFooterAndThePanelHeader) {
    EXPECT_EQ(screen->findChild<QLabel*>("title")->text(), "Ferrovane");
    EXPECT_EQ(screen->findChild<QLabel*>("footer")->text(), "Uma plataforma do ecossistema Tessellane");
    EXPECT_EQ(screen->findChild<QLabel*>("panelHeading")->text(), "Sua vida digital,\nem boas mãos.");
    EXPECT_TRUE(screen->findChild<QWidget*>("updatesButton")->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("aboutButton")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("accountMenu")->isVisible());

    QTest::mouseClick(screen->findChild<QPushButton*>("aboutButton"), Qt::LeftButton);
    auto* about = screen->findChild<QDialog*>("aboutDialog");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->findChild<QLabel*>("security")
                    ->text()
                    .endsWith("veja o estado de segurança em ferrovane.example/seguranca."));
    EXPECT_TRUE(about->findChild<QLabel*>("version")->text().startsWith("Versão 0.1.0 · compilada em "));
    auto* licences = about->findChild<QLabel*>("licences");
    // A child of a hidden window also reports that it is not visible, so this means something only
    // because the dialog was seen to be shown above.
    EXPECT_FALSE(licences->isVisible());
    about->findChild<QPushButton*>("licencesButton")->click();
    EXPECT_TRUE(licences->isVisible());
    EXPECT_TRUE(licences->text().contains("libsodium — criptografia — ISC"));
}

TEST_F(VaultScreenTest, AccountMenuShowsAndEnablesOptionsByState) {
    // Finds an action by its id whether or not the menu is open or the action is visible, which
    // lets hidden options be checked too.
    const auto option = [this](const char* id) {
        return screen->findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>(id);
    };
    // Session, keyring and vault key are all set, so the six options below are expected at once.
    // The lock further down takes away the vault key but leaves logout on offer.
    session().acceptSession("token", "user-1");
    session().acceptKeyring(crypto.createDevice("user-1").keyring);
    session().openVault(crypto.randomKey());
    EXPECT_TRUE(screen->findChild<QWidget*>("accountMenu")->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("lockButton")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("updatesButton")->isVisible());
    for (const char* id : {"vault-password", "updates", "devices", "preferences", "about", "logout"}) {
        EXPECT_TRUE(option(id)->isVisible()) << id;
        EXPECT_TRUE(option(id)->isEnabled()) << id;
    }
    // "Minha conta" opens by its accessible action, and its menu is reached under it.
    QAccessibleInterface* account = QAccessible::queryAccessibleInterface(screen->findChild<QWidget*>("accountMenu"));
    account->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* menu = screen->findChild<QMenu*>("accountMenuOptions");
    ASSERT_TRUE(menu->isVisible());
    ASSERT_GT(account->childCount(), 0);
    // The menu is expected as the last child of the button, after whatever other children it
    // reports.
    EXPECT_EQ(account->child(account->childCount() - 1)->object(), menu);
    menu->close();

    // While an operation runs, the password change and logout wait.
    QCoro::Task<bool> running = session().run([] { return succeeds(); });
    EXPECT_FALSE(option("vault-password")->isEnabled());
    EXPECT_FALSE(option("logout")->isEnabled());
    EXPECT_TRUE(option("devices")->isEnabled());
    runTask(std::move(running));

    // Locked: no vault key, so neither the password change nor the devices list.
    session().lock();
    EXPECT_FALSE(option("vault-password")->isVisible());
    EXPECT_FALSE(option("devices")->isVisible());
    EXPECT_TRUE(option("logout")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("lockButton")->isVisible());
}

// A dialog of the account menu closed without doing anything, whichever way, ends the operation
// that opened it: the app is idle again and the sign-in panel's buttons work after the next lock.
// While it waits for the person, no progress bar runs behind it.
TEST(VaultScreenDialogs, ClosingAnAccountDialogWithoutActingLeavesTheAppIdle) {
    const TestServer tls;
    // The same empty reply serves each request, so the device list opens with nothing in it.
    ScriptedServer server(tls, [](const ScriptedServer::Request&) {
        return ScriptedServer::reply(200, R"({"requests":[],"devices":[]})");
    });
    AppSettings settings = testSettings(server.baseUrl());
    // The client has to be given the test server's authority, or its certificate would not be
    // accepted.
    settings.extraCaFile = tls.caFile();
    const VaultCrypto crypto;
    VaultScreen screen(crypto, settings, nullptr);
    screen.show();
    VaultSession& session = screen.session();
    session.acceptSession("token", "user-1");
    session.acceptKeyring(crypto.createDevice("user-1").keyring);
    session.setRememberedDevice(true);
    session.openVault(crypto.randomKey());

    // Each option is paired with the button that leaves its dialog without acting.
    const std::pair<const char*, const char*> dialogs[] = {{"devices", "closeButton"},
                                                           {"vault-password", "cancelButton"}};
    const std::pair<const char*, std::function<void(QDialog*, QPushButton*)>> ways[] = {
        {"its button", [](QDialog*, QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }},
        {"Escape", [](QDialog* dialog, QPushButton*) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        {"the window's close", [](QDialog* dialog, QPushButton*) { dialog->close(); }},
    };
    // Two dialogs closed in three ways make six rounds on the same screen. A round that left the
    // session busy would also get in the way of the next one.
    for (const auto& [option, buttonName] : dialogs)
        for (const auto& [way, close] : ways) {
            SCOPED_TRACE(std::string(option) + " closed by " + way);
            screen.findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>(option)->trigger();
            QPushButton* button = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // Dialogs from earlier rounds may still be children with a button of the same
                // name, so only a visible one counts.
                for (auto* candidate : screen.findChildren<QPushButton*>(buttonName))
                    if (candidate->isVisible()) button = candidate;
                return button != nullptr;
            }));
            EXPECT_FALSE(screen.findChild<QProgressBar*>("progress")->isVisible()) << "the dialog waits for the person";
            // The button's window is the dialog itself, which saves looking each dialog up by its
            // own name.
            close(qobject_cast<QDialog*>(button->window()), button);
            // Closing only starts the end of the operation, so both flags get up to 2 seconds of
            // event loop to clear.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !session.state().busy && !session.state().dialogOpen; }, 2000));
            EXPECT_FALSE(screen.findChild<QProgressBar*>("progress")->isVisible());
        }
}
