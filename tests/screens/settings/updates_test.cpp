// The "Atualizações" dialog and the app's end of the updates channel, on a vault screen talking to
// a scripted shell over paired messengers with the real codec.

#include "engine/method_channel.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "fixtures/test_settings.h"
#include "screens/settings/updates_dialog.h"
#include "screens/vault_screen.h"
#include "ui/switch.h"

#include <QAction>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Messages are matched to their handler by channel name, so the shell hears the app only while
// this is the name the screen uses as well.
const QString kChannel = QStringLiteral("test.ferrovane/updates");

// The shell's end of the updates channel, answering from a script after a short wait.
class ScriptedShell {
public:
    // Sent back whole for "status". A test changes it before opening the dialog, since the dialog
    // shows the status it was opened with.
    QVariantMap status{{"automatic", false}, {"version", "0.3.1"}, {"build", "42"}, {"lastCheck", ""}};
    // Both failure flags are read when the answer is made, after the wait, so a test sets them
    // before the click that causes the call.
    bool failSetAutomatic = false;
    bool failCheck = false;
    // Calls are noted before a scripted failure is thrown, so refused ones are listed here and
    // counted in checks too.
    QVariantList automaticCalls;
    int checks = 0;

    explicit ScriptedShell(BinaryMessenger& shellEnd)
        : m_channel(&shellEnd, kChannel) {
        m_channel.setMethodCallHandler([this](MethodCall call) { return answer(std::move(call)); });
    }
    // The handler holds this, so it is taken off the channel before the object goes. It also frees
    // the messenger end for the next shell, as in the test that makes one for each case.
    ~ScriptedShell() { m_channel.setMethodCallHandler({}); }

    // Asks the app whether it is ready for a relaunch, or calls another method on it.
    QVariant ask(const QString& method = QStringLiteral("prepareForUpdate")) {
        // runTask() waits for the app's answer. When the app does not handle the method, that
        // comes out of here as a MissingPluginException.
        return runTask(m_channel.invokeMethod(method));
    }

private:
    // The call is taken by value because the coroutine is suspended before it reads it; a
    // reference could outlive the caller's object.
    QCoro::Task<QVariant> answer(MethodCall call) {
        // The wait keeps the answer from arriving within the click itself, which gives the tests a
        // moment to look at the disabled controls while a request is pending.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (call.method == "status") co_return status;
        if (call.method == "setAutomatic") {
            automaticCalls.append(call.arguments);
            if (failSetAutomatic) throw PlatformException("INVALID_ARGUMENT", "Opção inválida");
            co_return QVariant();
        }
        if (call.method == "check") {
            ++checks;
            if (failCheck) throw PlatformException("FAILED", "sem rede");
            co_return QVariant();
        }
        throw MissingPluginException(call.method);
    }

    MethodChannel m_channel;
};

class UpdatesTest : public ::testing::Test {
protected:
    // The messengers are paired before the screen is built, since the screen is given the app's
    // end. The shell comes later, in each test, so a test can also leave it out.
    UpdatesTest() {
        BinaryMessenger::pair(shellEnd, appEnd);
        screen = std::make_unique<VaultScreen>(crypto, testSettings(), &appEnd);
        screen->resize(900, 700);
        screen->show();
    }

    // Presses "Atualizações" and waits for the dialog (or for the attempt to end without one).
    UpdatesDialog* openDialog() {
        QTest::mouseClick(screen->findChild<QPushButton*>("updatesButton"), Qt::LeftButton);
        return waitForDialog();
    }
    UpdatesDialog* waitForDialog() {
        // At most 200 rounds of 5 ms, about a second. It gives up earlier when the session is no
        // longer busy and no dialog is visible, because the attempt has then ended. This relies on
        // the click or menu action marking the session busy before it returns; otherwise the first
        // round would already give up.
        for (int i = 0; i < 200; ++i) {
            auto* dialog = screen->findChild<UpdatesDialog*>();
            if (dialog && dialog->isVisible()) return dialog;
            if (!session().state().busy) return nullptr;
            QTest::qWait(5);
        }
        return nullptr;
    }
    // Looks every 5 ms for about a second. The condition is asked once more at the end, so one
    // that comes true during the last wait still counts.
    template <typename Condition> static bool waitUntil(Condition condition) {
        for (int i = 0; i < 200 && !condition(); ++i)
            QTest::qWait(5);
        return condition();
    }

    VaultSession& session() const { return screen->session(); }
    static QString text(QWidget* dialog, const char* name) { return dialog->findChild<QLabel*>(name)->text(); }

    // The screen is declared last and so destroyed first, while the messengers and the crypto it
    // was built with still exist.
    VaultCrypto crypto;
    BinaryMessenger shellEnd;
    BinaryMessenger appEnd;
    std::unique_ptr<VaultScreen> screen;
};

} // namespace

TEST_F(UpdatesTest, TheDialogShowsTheStatusItWasOpenedWith) {
    const QString defaultTitle = QStringLiteral("Atualizar automaticamente");
    const QString defaultDescription =
        QStringLiteral("Baixar versões verificadas e instalar quando o aplicativo puder fechar.");
    struct Case {
        const char* name;
        QVariantMap status;
        bool switchOn;
        QString version, title, description;
    };
    // Missing values and values of the wrong type are treated alike. A version of 2 is not a text,
    // so it is shown as empty and the line reads "Versão  · build " with two spaces. The text
    // "true" is not a boolean, so the switch stays off. Titles and descriptions fall back to the
    // default wording instead of to nothing.
    const Case cases[] = {
        {"the shell's status",
         {{"automatic", true}, {"version", "0.3.1"}, {"build", "42"}, {"lastCheck", ""}},
         true,
         QStringLiteral("Versão 0.3.1 · build 42"),
         defaultTitle,
         defaultDescription},
        {"nothing at all", {}, false, QStringLiteral("Versão  · build "), defaultTitle, defaultDescription},
        {"texts of its own, automatic not a boolean",
         {{"automatic", "true"}, {"automaticTitle", "Título"}, {"automaticDescription", "Descrição"}},
         false,
         QStringLiteral("Versão  · build "),
         "Título",
         "Descrição"},
        {"texts that are not texts",
         {{"automatic", true}, {"automaticTitle", 3}, {"version", 2}},
         true,
         QStringLiteral("Versão  · build "),
         defaultTitle,
         defaultDescription},
    };
    for (const Case& c : cases) {
        // A shell for each row, destroyed at the end of the round, so only one handler is on the
        // channel at a time.
        ScriptedShell shell(shellEnd);
        shell.status = c.status;
        UpdatesDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(text(dialog, "title"), "Atualizações do Ferrovane");
        EXPECT_EQ(text(dialog, "versionLine"), c.version) << c.name;
        EXPECT_EQ(text(dialog, "automaticTitle"), c.title) << c.name;
        EXPECT_EQ(text(dialog, "automaticDescription"), c.description) << c.name;
        EXPECT_EQ(dialog->findChild<FvSwitch*>("automaticSwitch")->isChecked(), c.switchOn) << c.name;
        EXPECT_EQ(text(dialog, "preservedNote"),
                  "As atualizações preservam seu acesso salvo e a cópia offline do cofre.");
        EXPECT_FALSE(dialog->findChild<QLabel*>("notice")->isVisible());
        EXPECT_EQ(dialog->width(), screen->window()->width()) << "the scrim covers the window";
        QTest::mouseClick(dialog->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        // The session stays busy for as long as the dialog is open. Waiting for that to end keeps
        // the next round from finding this round's dialog or opening one on top of it.
        EXPECT_TRUE(waitUntil([&] { return !session().state().busy; })) << c.name;
    }
}

TEST_F(UpdatesTest, AnInstallOfTheSystemsPackageManagerHasNoSwitch) {
    ScriptedShell shell(shellEnd);
    // Added to the default status, so "automatic" is still sent and it is this entry alone that
    // removes the switch.
    shell.status.insert("systemPackage", true);
    UpdatesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Searched without a name, so a switch under any object name would fail this.
    EXPECT_EQ(dialog->findChild<FvSwitch*>(), nullptr);
    EXPECT_EQ(text(dialog, "systemPackageNote"),
              "Esta instalação recebe atualizações pelo gerenciador de pacotes do sistema.");
    // The package manager takes over installing, but asking for a check stays possible, unlike in
    // a build that cannot update at all.
    EXPECT_TRUE(dialog->findChild<QPushButton*>("checkButton")->isEnabled());
}

TEST_F(UpdatesTest, ABuildWithoutTheUpdateKeySaysSoAtOnceAndOffersNothing) {
    ScriptedShell shell(shellEnd);
    // Goes further than "systemPackage": besides removing the switch, it disables the check
    // button.
    shell.status.insert("cannotUpdate", true);
    UpdatesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<FvSwitch*>(), nullptr);
    EXPECT_TRUE(text(dialog, "cannotUpdateNote").startsWith("Esta cópia do Ferrovane não se atualiza sozinha"));
    EXPECT_FALSE(dialog->findChild<QPushButton*>("checkButton")->isEnabled());
}

TEST_F(UpdatesTest, TheSwitchSavesThePreferenceAndAFailureKeepsTheFormerPosition) {
    ScriptedShell shell(shellEnd);
    UpdatesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* toggle = dialog->findChild<FvSwitch*>("automaticSwitch");
    auto* check = dialog->findChild<QPushButton*>("checkButton");
    auto* close = dialog->findChild<QPushButton*>("closeButton");

    // The answer needs at least 5 ms and a running event loop, so the next four expectations see
    // the dialog while the save is still pending.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked()) << "the switch moved before the shell saved the preference";
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    // Closing must stay possible during a save, or a shell that never answers would trap the
    // person in the dialog.
    EXPECT_TRUE(close->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    // The status said false, so the click asks for true. The switch takes that position only once
    // the shell has accepted it.
    EXPECT_EQ(shell.automaticCalls, QVariantList{true});
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());

    // From true, the next click asks for false. The shell notes the call and then refuses it, so
    // the list becomes true, false while the switch stays on.
    shell.failSetAutomatic = true;
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(shell.automaticCalls, (QVariantList{true, false}));
    EXPECT_TRUE(toggle->isChecked()) << "the switch did not return to its former position";
    EXPECT_TRUE(dialog->findChild<QLabel*>("notice")->isVisible());
    EXPECT_EQ(text(dialog, "notice"), "Não foi possível salvar a preferência.");
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(UpdatesTest, VerificarAgoraClosesOnSuccessAndStaysOpenWithANoticeOnFailure) {
    ScriptedShell shell(shellEnd);
    shell.failCheck = true;
    UpdatesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* check = dialog->findChild<QPushButton*>("checkButton");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(check->isEnabled());
    // The dialog's own busy() covers a single request. The session's busy flag would not do here,
    // as it stays set until the dialog closes.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(text(dialog, "notice"), "Não foi possível verificar agora. Tente novamente quando estiver conectado.");
    EXPECT_TRUE(check->isEnabled());

    shell.failCheck = false;
    QTest::mouseClick(check, Qt::LeftButton);
    // Success closes the dialog, so the wait is on the session; the dialog pointer may no longer
    // be valid from here on.
    EXPECT_TRUE(waitUntil([&] { return !session().state().busy; }));
    // The failed check and the successful one both reached the shell.
    EXPECT_EQ(shell.checks, 2);
    EXPECT_EQ(screen->findChild<UpdatesDialog*>(), nullptr) << "the dialog is still there";
    EXPECT_TRUE(session().state().message.isEmpty());
}

TEST_F(UpdatesTest, AClickBesideTheCardClosesTheDialogAndOneOnItDoesNot) {
    ScriptedShell shell(shellEnd);
    UpdatesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QWidget* card = dialog->findChild<QWidget*>("updatesCard");
    // Both clicks are sent to the dialog itself, not to the card, so the position alone decides.
    // This one lands 10 pixels inside the card's top left corner.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, card->geometry().topLeft() + QPoint(10, 10));
    EXPECT_TRUE(dialog->isVisible());
    // The dialog covers the whole window, so a point near its corner lies on the scrim, outside
    // the card.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return !session().state().busy; }));
    EXPECT_EQ(screen->findChild<UpdatesDialog*>(), nullptr);
}

TEST_F(UpdatesTest, AStatusThatFailsOpensNothingAndFillsTheMessageLine) {
    // No shell answers the updates channel.
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !session().state().busy; }));
    // With no dialog to carry a notice, the failure is told on the screen's own message line.
    EXPECT_EQ(screen->findChild<QLabel*>("messageLine")->text(),
              "As atualizações não estão disponíveis nesta instalação.");
}

TEST_F(UpdatesTest, TheAccountMenuOpensTheDialogToo) {
    ScriptedShell shell(shellEnd);
    session().acceptSession("token", "user-1");
    // The menu action bypasses the button, so only the waiting half of openDialog() is used here.
    screen->findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>("updates")->trigger();
    EXPECT_NE(waitForDialog(), nullptr);
}

TEST_F(UpdatesTest, AnUpdateWaitsWhileTheDialogIsOpenAndRelaunchesOnlyAfterTheVaultLocked) {
    ScriptedShell shell(shellEnd);
    session().acceptSession("token", "user-1");
    session().openVault(crypto.randomKey());
    screen->findChild<QMenu*>("accountMenuOptions")->findChild<QAction*>("updates")->trigger();
    UpdatesDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);

    // The refusal must have no side effects: the vault stays open and the dialog stays on screen,
    // so no work is lost to an update that does not happen.
    EXPECT_EQ(shell.ask(), QVariant(false));
    EXPECT_TRUE(session().state().hasVaultKey());
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(dialog->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !session().state().busy; }));
    // The vault key is already gone when the app answers yes, so the shell can relaunch at once
    // without an open vault behind it.
    EXPECT_EQ(shell.ask(), QVariant(true));
    EXPECT_FALSE(session().state().hasVaultKey());
}

TEST_F(UpdatesTest, OnlyTheRelaunchQuestionIsAnsweredAndOnceTheScreenIsGoneNotEvenThat) {
    ScriptedShell shell(shellEnd);
    // Method names are matched exactly. "status" is a question for the shell, not for the app, and
    // "PrepareForUpdate" differs from the real name only in its first letter.
    for (const QString& other : {QStringLiteral("status"), QStringLiteral("PrepareForUpdate")})
        EXPECT_THROW(shell.ask(other), MissingPluginException) << other.toStdString();
    // Neither a dialog nor an open vault is in the way, so the answer is yes straight away.
    EXPECT_EQ(shell.ask(), QVariant(true));
    // Destroying the screen takes its handler off the channel, so a later question finds nobody
    // instead of reaching a destroyed object.
    screen.reset();
    EXPECT_THROW(shell.ask(), MissingPluginException);
}
