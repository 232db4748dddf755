/*
 * Drives the real VaultScreen widget and checks its state together with what is shown. The fixture
 * gives the screen a timer on virtual time, so minutes of inactivity pass in an instant, while
 * operations passed to run() really suspend for a moment and let a test look at the busy state.
 * The tests cover failure messages, the ways the vault gets locked, and which buttons and menu
 * options each state offers. Widgets are found by object name.
 */
#include "fixtures/run_task.h"
#include "fixtures/test_settings.h"
#include "main/failures.h"
#include "main/vault_screen.h"

#include <QAction>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An inactivity timer on virtual time: advance() moves the clock and fires when the period is over.
class VirtualIdleTimer final : public IdleTimer {
public:
    // The clock belongs to the fixture and is held by reference, so it must outlive the timer.
    explicit VirtualIdleTimer(std::chrono::milliseconds& now)
        : m_now(now) {}
    void start(std::chrono::milliseconds period, std::function<void()> expired) override {
        // A new start overwrites the earlier deadline, which is how a running period is restarted.
        m_deadline = m_now + period;
        m_expired = std::move(expired);
    }
    // The callback stays stored, but advance() does not call it without a deadline.
    void cancel() override { m_deadline.reset(); }
    bool isActive() const override { return m_deadline.has_value(); }
    void advance(std::chrono::milliseconds by) {
        m_now += by;
        // Reaching the deadline exactly counts as expired. With a 300 s period started at 0,
        // advancing 299 s does nothing and 1 s more fires.
        if (m_deadline && *m_deadline <= m_now) {
            // Cleared before the callback so that the timer already reads as inactive while the
            // callback runs, and one start fires at most once.
            m_deadline.reset();
            m_expired();
        }
    }

private:
    std::chrono::milliseconds& m_now;
    std::optional<std::chrono::milliseconds> m_deadline;
    std::function<void()> m_expired;
};

class VaultScreenTest : public ::testing::Test {
protected:
    VaultScreenTest() {
        auto timer = std::make_unique<VirtualIdleTimer>(now);
        // Ownership moves to the screen on the next line, so this raw pointer is valid only while
        // the screen lives.
        idle = timer.get();
        screen = std::make_unique<VaultScreen>(crypto, testSettings(), nullptr, std::move(timer));
        screen->resize(900, 700);
        // The window has to be shown, because isVisible() is false for the children of a hidden
        // one.
        screen->show();
    }
    // findChild matches the object name, so these names are a contract with the screen. A renamed
    // widget gives null, and the call through it crashes the test.
    QString messageLine() const { return screen->findChild<QLabel*>("messageLine")->text(); }
    bool progressShown() const { return screen->findChild<QProgressBar*>("progress")->isVisible(); }

    VaultCrypto crypto;
    // Declared before the screen and therefore destroyed after it and the timer inside it, which
    // refers to this clock.
    std::chrono::milliseconds now{0};
    VirtualIdleTimer* idle = nullptr;
    std::unique_ptr<VaultScreen> screen;
};

// Fails after a real wait, as server and keychain operations do.
template <typename F> QCoro::Task<void> throwing(F makeFailure) {
    // The factory is held by value in the coroutine frame, so it is still there after the wait.
    // Throwing its result keeps the exact failure type, by which the screen picks its message.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw makeFailure();
}

QCoro::Task<void> succeeds() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

} // namespace

TEST_F(VaultScreenTest, RunShowsOneLinePerFailureKindAndNeverStaysBusy) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> operation;
        QString line;
    };
    // Shared by the session and state cases: two failure kinds lead to the same line.
    const QString renew =
        QStringLiteral("Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador para continuar.");
    const Case cases[] = {
        {"crypto", [] { return throwing([] { return CryptoFailure(); }); },
         QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso.")},
        {"message", [] { return throwing([] { return MessageFailure("Salt inválido."); }); }, "Salt inválido."},
        {"platform", [] { return throwing([] { return PlatformFailure("-128", "cancelado"); }); },
         QStringLiteral("O sistema não autorizou o acesso protegido. Confirme o bloqueio do dispositivo e tente "
                        "novamente.")},
        {"session", [] { return throwing([] { return SessionExpired(); }); }, renew},
        {"state", [] { return throwing([] { return StateFailure("bloqueado"); }); }, renew},
        {"server", [] { return throwing([] { return ServerFailure("Senha incorreta."); }); }, "Senha incorreta."},
        {"network", [] { return throwing([] { return NetworkFailure("Connection refused"); }); }, "Connection refused"},
        {"timeout", [] { return throwing([] { return TimeoutFailure("Operation timed out"); }); },
         "Operation timed out"},
        {"success", [] { return succeeds(); }, ""},
    };
    // All cases run on one screen in turn, so each must replace the message before it. Success
    // comes last and expects an empty line, which shows that the timeout text is cleared.
    for (const Case& c : cases) {
        // The operation is suspended in its 1 ms wait when run() returns, so the busy checks below
        // see it unfinished.
        QCoro::Task<void> running = screen->run(c.operation);
        EXPECT_TRUE(screen->state().busy) << c.name;
        EXPECT_TRUE(progressShown()) << c.name;
        runTask(std::move(running));
        EXPECT_FALSE(screen->state().busy) << c.name;
        EXPECT_FALSE(progressShown()) << c.name;
        EXPECT_EQ(screen->state().message, c.line) << c.name;
        EXPECT_EQ(messageLine(), c.line) << c.name;
    }
}

TEST_F(VaultScreenTest, LockReleasesTheKeyClearsSecretsAndClosesDialogs) {
    // Counted before the key is made, so the later comparison holds whatever other keys are alive.
    const int liveBefore = SecureKey::liveCount();
    screen->openVault(crypto.randomKey());
    ASSERT_TRUE(screen->state().hasVaultKey());
    EXPECT_TRUE(idle->isActive());
    EXPECT_TRUE(screen->findChild<QWidget*>("workspaceArea")->isVisible());
    // The screen is the parent and owns the dialog, so the test does not delete it.
    auto* dialog = new QDialog(screen.get());
    dialog->open();
    ASSERT_TRUE(dialog->isVisible());

    screen->lock();
    EXPECT_FALSE(screen->state().hasVaultKey());
    // Clearing the state is not enough: the key object itself must be gone.
    EXPECT_EQ(SecureKey::liveCount(), liveBefore);
    EXPECT_EQ(screen->state().lockEpoch, 1u);
    EXPECT_TRUE(screen->state().items.empty());
    EXPECT_FALSE(idle->isActive());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(screen->state().dialogOpen);
    EXPECT_TRUE(screen->findChild<QWidget*>("entryPanel")->isVisible());
}

TEST_F(VaultScreenTest, InactivityLocksAfter300SecondsAndAPressRestartsThePeriod) {
    screen->openVault(crypto.randomKey());
    // One second short of the 300 s period, so the key is still there.
    idle->advance(std::chrono::seconds(299));
    ASSERT_TRUE(screen->state().hasVaultKey());

    // The press comes at 299 s and moves the deadline to 599 s. The next advance reaches 598 s,
    // where the old deadline of 300 s would long have locked the vault.
    QTest::mouseClick(screen->findChild<QWidget*>("footer"), Qt::LeftButton);
    idle->advance(std::chrono::seconds(299));
    EXPECT_TRUE(screen->state().hasVaultKey()) << "the press did not restart the full period";

    // Typing is not presence.
    QTest::keyClick(screen.get(), Qt::Key_A);
    // This reaches 599 s exactly. Had the key press counted, the deadline would now be 898 s and
    // the vault would stay open.
    idle->advance(std::chrono::seconds(1));
    EXPECT_FALSE(screen->state().hasVaultKey());
    EXPECT_EQ(screen->state().lockEpoch, 1u);
}

TEST_F(VaultScreenTest, HidingTheAppLocksExceptDuringADeviceOperation) {
    screen->openVault(crypto.randomKey());
    // Until the matching end call, hiding the window puts the lock off but does not cancel it.
    screen->beginDeviceOperation();
    screen->showMinimized();
    EXPECT_TRUE(screen->state().hasVaultKey()) << "a device prompt must not lock the vault";

    // The operation ends while the app is still hidden: now it locks.
    screen->endDeviceOperation();
    EXPECT_FALSE(screen->state().hasVaultKey());

    // The window is shown again so that hide() below is a real change, this time with no device
    // operation to delay the lock.
    screen->showNormal();
    screen->openVault(crypto.randomKey());
    screen->hide();
    EXPECT_FALSE(screen->state().hasVaultKey());
}

TEST_F(VaultScreenTest, FrameShowsTitleFooterAndThePanelHeader) {
    EXPECT_EQ(screen->findChild<QLabel*>("title")->text(), "Ferrovane");
    EXPECT_EQ(screen->findChild<QLabel*>("footer")->text(), "Uma plataforma do ecossistema Tessellane");
    EXPECT_EQ(screen->findChild<QLabel*>("panelHeading")->text(), "Sua vida digital,\nem boas mãos.");
    // Signed out, these two buttons stand in the frame; once signed in, the account menu takes
    // over.
    EXPECT_TRUE(screen->findChild<QWidget*>("updatesButton")->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("aboutButton")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("accountMenu")->isVisible());

    // The click must return while the dialog is still open. A dialog that blocked until closed
    // would hang the test here.
    QTest::mouseClick(screen->findChild<QPushButton*>("aboutButton"), Qt::LeftButton);
    auto* about = screen->findChild<QMessageBox*>("aboutDialog");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->text().endsWith("veja o estado de segurança em ferrovane.example/seguranca."))
        << about->text().toStdString();
}

TEST_F(VaultScreenTest, AccountMenuShowsAndEnablesOptionsByState) {
    // Searches inside the menu, so each action must be a descendant of it. An unknown id gives
    // null and crashes the check.
    const auto option = [this](const char* id) {
        return screen->findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>(id);
    };
    // These three calls reach the full state: signed in, with a keyring, and with the vault open.
    screen->acceptSession("token", "user-1");
    screen->acceptKeyring(crypto.createDevice("user-1").keyring);
    screen->openVault(crypto.randomKey());
    EXPECT_TRUE(screen->findChild<QWidget*>("accountMenu")->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("lockButton")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("updatesButton")->isVisible());
    for (const char* id : {"vault-password", "updates", "devices", "about", "logout"}) {
        EXPECT_TRUE(option(id)->isVisible()) << id;
        EXPECT_TRUE(option(id)->isEnabled()) << id;
    }

    // While an operation runs, the password change and logout wait.
    QCoro::Task<void> running = screen->run([] { return succeeds(); });
    // The operation is still in its wait here, so these checks see the busy menu.
    EXPECT_FALSE(option("vault-password")->isEnabled());
    EXPECT_FALSE(option("logout")->isEnabled());
    EXPECT_TRUE(option("devices")->isEnabled());
    // Finished before locking, so that what disappears next is due to the lock and not to the
    // running operation.
    runTask(std::move(running));

    // Locked: no vault key, so neither the password change nor the devices list.
    screen->lock();
    EXPECT_FALSE(option("vault-password")->isVisible());
    EXPECT_FALSE(option("devices")->isVisible());
    // Locking keeps the session, so logging out remains possible.
    EXPECT_TRUE(option("logout")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("lockButton")->isVisible());
}
