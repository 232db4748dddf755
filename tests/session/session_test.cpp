// The vault session's own rules, with no window: run's message line for each failure kind, what a
// lock drops, the inactivity lock, locking when the application is hidden, and the answer to an
// update that waits to relaunch.

#include "core/failures.h"
#include "fixtures/delayed_outcomes.h"
#include "fixtures/fake_plugins.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "fixtures/test_settings.h"
#include "fixtures/virtual_idle_timer.h"
#include "session/vault_session.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class VaultSessionTest : public ::testing::Test {
protected:
    VaultSessionTest() {
        auto timer = std::make_unique<VirtualIdleTimer>();
        idle = timer.get();
        session = std::make_unique<VaultSession>(crypto, testSettings(), nullptr, prompts, std::move(timer));
    }

    VaultCrypto crypto;
    ScriptedPrompts prompts;
    VirtualIdleTimer* idle = nullptr;
    std::unique_ptr<VaultSession> session;
};

} // namespace

TEST_F(VaultSessionTest, RunGivesOneLinePerFailureKindAndNeverStaysBusy) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> operation;
        QString line;
    };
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
        // Texts of anything outside the failure kinds never reach the message line.
        {"wrong JSON shape", [] { return throwing([] { return Json::type_error::create(302, "type must be string", nullptr); }); },
         "Resposta inválida do servidor."},
        {"codec", [] { return throwing([] { return std::runtime_error("unsupported value type"); }); },
         "Ocorreu um erro inesperado. Tente novamente."},
        {"not an exception", [] { return throwing([] { return 42; }); }, "Ocorreu um erro inesperado. Tente novamente."},
        {"success", [] { return succeeds(); }, ""},
    };
    for (const Case& c : cases) {
        QSignalSpy changes(session.get(), &VaultSession::changed);
        QCoro::Task<bool> running = session->run(c.operation);
        EXPECT_TRUE(session->state().busy) << c.name;
        EXPECT_EQ(runTask(std::move(running)), c.line.isEmpty()) << c.name << ": whether it succeeded";
        EXPECT_FALSE(session->state().busy) << c.name;
        EXPECT_EQ(session->state().message, c.line) << c.name;
        EXPECT_EQ(changes.count(), 2) << c.name << ": one change as it starts, one as it ends";
    }
}

TEST_F(VaultSessionTest, LockReleasesTheKeyAndClearsWhatWasOpen) {
    const int liveBefore = SecureKey::liveCount();
    session->openVault(crypto.randomKey());
    ASSERT_TRUE(session->state().hasVaultKey());
    EXPECT_TRUE(idle->isActive());
    QSignalSpy locks(session.get(), &VaultSession::locked);

    session->lock();
    EXPECT_FALSE(session->state().hasVaultKey());
    EXPECT_EQ(SecureKey::liveCount(), liveBefore);
    EXPECT_EQ(session->state().lockEpoch, 1u);
    EXPECT_TRUE(session->state().items.empty());
    EXPECT_FALSE(session->state().dialogOpen);
    EXPECT_FALSE(idle->isActive());
    EXPECT_EQ(locks.count(), 1);
}

TEST_F(VaultSessionTest, InactivityLocksAfter300SecondsAndTouchRestartsThePeriod) {
    session->openVault(crypto.randomKey());
    idle->advance(std::chrono::seconds(299));
    ASSERT_TRUE(session->state().hasVaultKey());

    session->touch();
    idle->advance(std::chrono::seconds(299));
    EXPECT_TRUE(session->state().hasVaultKey()) << "touch did not restart the full period";
    idle->advance(std::chrono::seconds(1));
    EXPECT_FALSE(session->state().hasVaultKey());
    EXPECT_EQ(session->state().lockEpoch, 1u);
}

TEST_F(VaultSessionTest, HidingLocksExceptDuringADeviceOperationWhichLocksAtItsEndIfStillHidden) {
    session->openVault(crypto.randomKey());
    session->beginDeviceOperation();
    session->setApplicationHidden(true);
    EXPECT_TRUE(session->state().hasVaultKey()) << "a device prompt must not lock the vault";
    session->endDeviceOperation();
    EXPECT_FALSE(session->state().hasVaultKey());

    // Shown again before the operation ends: nothing locks.
    session->openVault(crypto.randomKey());
    session->beginDeviceOperation();
    session->setApplicationHidden(true);
    session->setApplicationHidden(false);
    session->endDeviceOperation();
    EXPECT_TRUE(session->state().hasVaultKey());
}

TEST_F(VaultSessionTest, AnUpdateWaitsForOperationsAndDevicePromptsAndThenLocks) {
    session->openVault(crypto.randomKey());
    QCoro::Task<bool> running = session->run([] { return succeeds(); });
    EXPECT_FALSE(runTask(session->prepareForUpdate())) << "ready while an operation ran";
    runTask(std::move(running));
    session->beginDeviceOperation();
    EXPECT_FALSE(runTask(session->prepareForUpdate())) << "ready during a device prompt";
    session->endDeviceOperation();
    EXPECT_TRUE(session->state().hasVaultKey()) << "a refusal locked the vault";

    EXPECT_TRUE(runTask(session->prepareForUpdate()));
    EXPECT_FALSE(session->state().hasVaultKey());
    EXPECT_EQ(session->state().lockEpoch, 1u);
}

TEST(VaultSessionSites, OnlyAWebAddressOpensAndABareHostIsTakenAsSecure) {
    BinaryMessenger messenger;
    FakeUrlLauncher urls(messenger);
    const VaultCrypto crypto;
    ScriptedPrompts prompts;
    VaultSession session(crypto, testSettings(), &messenger, prompts);

    runTask(session.openSite(QStringLiteral(" banco.example/entrar ")));
    runTask(session.openSite(QStringLiteral("http://intranet.example")));
    EXPECT_EQ(urls.opened, (QStringList{"https://banco.example/entrar", "http://intranet.example"}));
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "", "mailto:ana@example.com"}) {
        try {
            runTask(session.openSite(QString::fromLatin1(address)));
            ADD_FAILURE() << address << " opened";
        } catch (const MessageFailure& failure) {
            EXPECT_EQ(failure.text(), "Este endereço não é um site.") << address;
        }
    }
    EXPECT_EQ(urls.opened.size(), 2);
}
