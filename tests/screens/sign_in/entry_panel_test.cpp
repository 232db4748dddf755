// The sign-in and unlock panel: which controls each state shows, with their texts and whether they
// can be used, and what the controls that need no server do.

#include "fixtures/fake_plugins.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "fixtures/test_server.h"
#include "fixtures/test_settings.h"
#include "screens/sign_in/entry_panel.h"
#include "screens/vault_screen.h"
#include "session/device_fixture.h"

#include <QAction>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The panel as a person reads it, top to bottom: texts, [buttons], (choices) and <inputs>, each
// marked "off" when it cannot be used.
void describe(const QLayout& layout, const QWidget& panel, QStringList& seen) {
    // Items are read in layout order rather than as the panel's children, so the list follows the
    // order on screen and not the order in which the controls were created.
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        // A nested layout has no visibility of its own, so it is entered at once and its items are
        // listed in place.
        if (item->layout()) {
            describe(*item->layout(), panel, seen);
            continue;
        }
        QWidget* widget = item->widget();
        // Spacers have no widget. isVisibleTo() asks whether the widget would show if the panel
        // did, so the result does not depend on the window itself. A hidden container is skipped
        // here with all it holds.
        if (!widget || !widget->isVisibleTo(&panel)) continue;
        // isEnabled() is also false when a parent is disabled, so controls in a disabled container
        // are marked too.
        const QString off = widget->isEnabled() ? QString() : QStringLiteral(" off");
        // A checkable button is one of the choices. A chosen one that cannot be used reads
        // "(E-mail ✓) off", while a plain button reads "[Entrar na conta →] off".
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->isCheckable())
                seen << "(" + button->text() + (button->isChecked() ? " ✓" : "") + ")" + off;
            else
                seen << "[" + button->text() + "]" + off;
        } else if (auto* input = qobject_cast<QLineEdit*>(widget)) {
            // The dot marks an input that hides what is typed, as in "<Senha de entrada •>", so a
            // secret shown in plain text would fail the comparison.
            const bool masked = input->echoMode() == QLineEdit::Password;
            seen << "<" + input->accessibleName() + (masked ? " •" : "") + ">" + off;
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Captions are read as their input's name; the symbol has no text.
            if (!label->buddy() && !label->text().isEmpty()) seen << label->text();
        } else if (widget->layout()) {
            // Any other visible widget that has a layout is a mere container, and its contents are
            // listed as if they stood in the panel directly.
            describe(*widget->layout(), panel, seen);
        }
    }
}

QStringList describe(const EntryPanel& panel) {
    QStringList seen;
    describe(*panel.layout(), panel, seen);
    return seen;
}

const QString kFormHeading = QStringLiteral("Sua vida digital,\nem boas mãos.");
const QString kFormLine =
    QStringLiteral("Entre uma vez. Depois, use o desbloqueio do aparelho ou seu PIN do Ferrovane.");
const QString kRememberedHeading = QStringLiteral("Bom ter você de volta.");
const QString kRememberedLine =
    QStringLiteral("Seu acesso está salvo. Use o desbloqueio do aparelho ou seu PIN do Ferrovane.");
const QString kNoVaultHeading = QStringLiteral("Um cofre só seu.");
const QString kVaultHeading = QStringLiteral("Bem-vindo de volta.");
const QString kOnlineLine = QStringLiteral("Use sua digital, seu rosto ou seu PIN para continuar.");
const QString kOfflineLine = QStringLiteral("Seu cofre protegido está disponível mesmo sem conexão.");
// Written with the brackets describe() puts around buttons, so a row can use it as it is or add "
// off".
const QString kRecover = QStringLiteral("[Recuperar acesso por e-mail]");

struct PanelCase {
    const char* name;
    // Changes a fresh default state, so a row names only what matters to it and does not depend on
    // the rows before.
    std::function<void(VaultSessionState&)> state;
    QStringList shown;
};

// For the panel it matters that a keyring is present. The rows about a version 1 keyring use this
// value too and set needsMigration, so it is the flag that brings up the migration part, not the
// number in here.
const Json kKeyring = {{"version", 2}, {"key_id", "0f8fad5b-d9cb-469f-a165-70867728950e"}};

class EntryPanelTest : public ::testing::Test {
protected:
    // settings already holds the test settings here, as members are initialised before the
    // constructor's body runs. Only the folder is replaced, so each test keeps its data apart.
    EntryPanelTest() { settings.supportDirectory = home.path(); }

    QTemporaryDir home;
    AppSettings settings = testSettings();
    VaultCrypto crypto;
    ScriptedPrompts prompts;
};

TEST_F(EntryPanelTest, EachStateShowsItsControlsInOrderWithTheirTextsAndWhetherTheyCanBeUsed) {
    // The rows go from signed out, through remembered and signed in, to offline. Two things hold
    // in the busy rows: text inputs are not marked off, and the ways out, such as cancelling or
    // going to the sign-in form, stay usable.
    const PanelCase cases[] = {
        {"fresh device: the sign-in form with an authenticator code",
         [](VaultSessionState&) {},
         {kFormHeading, kFormLine, "<E-mail>", "<Senha de entrada •>", "(Autenticador ✓)", "(E-mail)",
          "<Código do autenticador, se ativado>", "[Entrar na conta →]", "[Autorizar por outro aparelho]",
          "[Abrir cofre offline]", "[Criar minha conta na web ↗]", kRecover}},
        {"e-mail chosen and no code sent yet: the code input waits and the button sends the code",
         [](VaultSessionState& s) { s.useEmailCode = true; },
         {kFormHeading, kFormLine, "<E-mail>", "<Senha de entrada •>", "(Autenticador)", "(E-mail ✓)",
          "[Enviar código por e-mail]", "[Autorizar por outro aparelho]", "[Abrir cofre offline]",
          "[Criar minha conta na web ↗]", kRecover}},
        {"e-mailed code sent: the code input, signing in, and another code",
         [](VaultSessionState& s) {
             // Both are needed for the code input to appear: useEmailCode picks the mode, and the
             // challenge says that a code has been sent. With the first alone, as in the row
             // before, there is no input.
             s.useEmailCode = true;
             s.emailChallenge = Json{{"challenge_id", "c-1"}};
         },
         {kFormHeading, kFormLine, "<E-mail>", "<Senha de entrada •>", "(Autenticador)", "(E-mail ✓)",
          "<Código recebido por e-mail>", "[Entrar na conta →]", "[Enviar outro código]",
          "[Autorizar por outro aparelho]", "[Abrir cofre offline]", "[Criar minha conta na web ↗]", kRecover}},
        {"an approval request pending: check it or cancel it",
         [](VaultSessionState& s) {
             // The pending request turns the asking button into a checking one and adds the cancel
             // button. The rest of the form stays as it was.
             s.approvalRequest = Json{{"id", "r-1"}};
         },
         {kFormHeading, kFormLine, "<E-mail>", "<Senha de entrada •>", "(Autenticador ✓)", "(E-mail)",
          "<Código do autenticador, se ativado>", "[Entrar na conta →]", "[Verificar autorização]",
          "[Cancelar solicitação]", "[Abrir cofre offline]", "[Criar minha conta na web ↗]", kRecover}},
        {"busy in the sign-in form: only cancelling the request stays usable",
         [](VaultSessionState& s) {
             // A challenge and an approval request are set together so that both optional sets of
             // buttons are on screen, and the row shows for each whether being busy disables it.
             s.useEmailCode = true;
             s.emailChallenge = Json{{"challenge_id", "c-1"}};
             s.approvalRequest = Json{{"id", "r-1"}};
             s.busy = true;
         },
         {kFormHeading, kFormLine, "<E-mail>", "<Senha de entrada •>", "(Autenticador) off", "(E-mail ✓) off",
          "<Código recebido por e-mail>", "[Entrar na conta →] off", "[Enviar outro código] off",
          "[Verificar autorização] off", "[Cancelar solicitação]", "[Abrir cofre offline] off",
          "[Criar minha conta na web ↗] off", kRecover + " off"}},
        {"remembered device",
         [](VaultSessionState& s) { s.rememberedDevice = true; },
         {kRememberedHeading, kRememberedLine, "[Desbloquear meu cofre]", "[Abrir cofre offline]",
          "[Usar senha e código de acesso]", kRecover}},
        {"remembered device, busy: the way to the sign-in form stays usable",
         [](VaultSessionState& s) {
             s.rememberedDevice = true;
             s.busy = true;
         },
         {kRememberedHeading, kRememberedLine, "[Desbloquear meu cofre] off", "[Abrir cofre offline] off",
          "[Usar senha e código de acesso]", kRecover + " off"}},
        {"signed in to an account without a vault: only creating one",
         [](VaultSessionState& s) {
             // A token without a keyring means there is no vault yet. This outweighs the
             // remembered device, so neither unlocking nor the offline copy is offered.
             s.token = "token";
             s.rememberedDevice = true;
         },
         {kNoVaultHeading, kOnlineLine, "[Criar cofre neste dispositivo]", kRecover}},
        {"signed in on a device without saved access",
         [](VaultSessionState& s) {
             s.token = "token";
             s.keyring = kKeyring;
         },
         {kVaultHeading, kOnlineLine, "[Autorizar por outro aparelho]", "[Recuperar meu acesso]", kRecover}},
        {"signed in on a remembered device",
         [](VaultSessionState& s) {
             // Compared with the row before, saved access adds the unlock and offline buttons and
             // keeps the two others.
             s.token = "token";
             s.keyring = kKeyring;
             s.rememberedDevice = true;
         },
         {kVaultHeading, kOnlineLine, "[Desbloquear dispositivo]", "[Abrir cofre offline]",
          "[Autorizar por outro aparelho]", "[Recuperar meu acesso]", kRecover}},
        {"a pairing started: check it",
         [](VaultSessionState& s) {
             // The id alone turns the pairing button into the checking one; no device has approved
             // anything yet.
             s.token = "token";
             s.keyring = kKeyring;
             s.pairingId = "p-1";
         },
         {kVaultHeading, kOnlineLine, "[Verificar autorização]", "[Recuperar meu acesso]", kRecover}},
        {"a version 1 keyring online: open once with the former vault password",
         [](VaultSessionState& s) {
             s.token = "token";
             s.keyring = kKeyring;
             s.needsMigration = true;
         },
         {kVaultHeading, kOnlineLine, "[Autorizar por outro aparelho]", "Migrar o acesso deste cofre",
          "Abra uma única vez com a senha anterior para ativar o desbloqueio deste aparelho.",
          "<Senha anterior do cofre •>", "[Ativar acesso no aparelho]", "[Recuperar meu acesso]", kRecover}},
        {"recovery mode online: the recovery key",
         [](VaultSessionState& s) {
             // Both flags are set on purpose: recovery mode wins, so the recovery texts and the
             // recovery key input are shown instead of those for migration.
             s.token = "token";
             s.keyring = kKeyring;
             s.needsMigration = true;
             s.recoveryMode = true;
         },
         {kVaultHeading, kOnlineLine, "[Autorizar por outro aparelho]", "Recuperar acesso",
          "Use seu backup de recuperação.", "<Chave de recuperação •>", "[Ativar acesso no aparelho]",
          "[Cancelar recuperação]", kRecover}},
        {"offline with saved access: neither pairing nor the offline button",
         [](VaultSessionState& s) {
             // Offline there is no server to pair through, and the main button already opens the
             // local copy, so both other buttons go.
             s.offline = true;
             s.keyring = kKeyring;
             s.rememberedDevice = true;
         },
         {kVaultHeading, kOfflineLine, "[Desbloquear dispositivo]", "[Recuperar meu acesso]", kRecover}},
        {"offline without saved access, version 1 keyring: the local copy with the former password",
         [](VaultSessionState& s) {
             // The same input as online with other words around it: offline the former password
             // only opens the local copy and cannot activate access.
             s.offline = true;
             s.keyring = kKeyring;
             s.needsMigration = true;
         },
         {kVaultHeading, kOfflineLine, "Migrar o acesso deste cofre",
          "Use a senha original deste cofre para consultar a cópia local.", "<Senha anterior do cofre •>",
          "[Abrir cópia local]", "[Recuperar meu acesso]", kRecover}},
        {"offline recovery mode, busy: only cancelling recovery stays usable",
         [](VaultSessionState& s) {
             // The unlock button and the recovery part can be on screen together; being busy
             // disables both of their buttons and leaves cancelling.
             s.offline = true;
             s.keyring = kKeyring;
             s.rememberedDevice = true;
             s.recoveryMode = true;
             s.busy = true;
         },
         {kVaultHeading, kOfflineLine, "[Desbloquear dispositivo] off", "Recuperar acesso",
          "Use seu backup de recuperação.", "<Chave de recuperação •>", "[Abrir cópia local] off",
          "[Cancelar recuperação]", kRecover + " off"}},
    };

    // The session is needed to build the panel, but it is not asked for its own state: the states
    // drawn below are made by the test.
    VaultSession session(crypto, settings, nullptr, prompts);
    EntryPanel panel(session);
    panel.show();
    // One panel is redrawn for all rows, so anything left over from the row before shows up as a
    // difference.
    for (const PanelCase& row : cases) {
        VaultSessionState state;
        row.state(state);
        panel.redraw(state);
        // Joined into one text with a line for each control, so a failure shows the two panels
        // line by line.
        EXPECT_EQ(describe(panel).join(QStringLiteral("\n")), row.shown.join(QStringLiteral("\n"))) << row.name;
    }
}

// What is typed into a masked input leaves no undo history behind; the e-mail keeps its own.
TEST_F(EntryPanelTest, TypedSecretsLeaveNoUndoHistory) {
    VaultSession session(crypto, settings, nullptr, prompts);
    EntryPanel panel(session);
    panel.show();
    // Three states are needed to reach all the inputs. The default one shows the e-mail and the
    // entry password, while recovery and migration each bring up the same vaultSecretField with a
    // different meaning.
    VaultSessionState form;
    VaultSessionState recovery;
    recovery.token = QStringLiteral("token");
    recovery.keyring = kKeyring;
    recovery.recoveryMode = true;
    VaultSessionState migration;
    migration.token = QStringLiteral("token");
    migration.keyring = kKeyring;
    migration.needsMigration = true;
    const struct {
        const VaultSessionState* state;
        const char* input;
        // True where typing can be undone. It also tells which input is unmasked, and so must have
        // no button for revealing its text.
        bool remembers;
    } cases[] = {{&form, "emailField", true},
                 {&form, "loginPasswordField", false},
                 {&recovery, "vaultSecretField", false},
                 {&migration, "vaultSecretField", false}};
    for (const auto& c : cases) {
        panel.redraw(*c.state);
        auto* input = panel.findChild<QLineEdit*>(c.input);
        // The last two rows share one input, so what the earlier row typed is removed first.
        input->clear();
        QTest::keyClicks(input, QStringLiteral("digitado aqui"));
        EXPECT_EQ(input->text(), "digitado aqui") << c.input;
        // An undo history would keep a typed secret in memory and could bring it back after the
        // input was emptied.
        EXPECT_EQ(input->isUndoAvailable(), c.remembers) << c.input;
        // A masked input shows what was typed and masks it again from the button at its end.
        auto* reveal = input->findChild<QAction*>("reveal");
        ASSERT_EQ(reveal != nullptr, !c.remembers) << c.input;
        if (!reveal) continue;
        // Triggered twice, to see that the input returns to masking and does not stay readable.
        reveal->trigger();
        EXPECT_EQ(input->echoMode(), QLineEdit::Normal) << c.input;
        // The text names what the next press does, so it says "hide" while the secret is readable
        // and "show" once it is masked.
        EXPECT_EQ(reveal->text(), "Ocultar senha");
        reveal->trigger();
        EXPECT_EQ(input->echoMode(), QLineEdit::Password) << c.input;
        EXPECT_EQ(reveal->text(), "Mostrar senha");
    }
}

} // namespace

namespace {

// The panel on a real vault screen, its controls found by name.
class EntryPanelActionsTest : public EntryPanelTest {
protected:
    // Not done in the constructor, because a test first has to start its server, adjust the
    // settings or put fake plugins on the messenger.
    void show(const AppSettings& used) {
        screen = std::make_unique<VaultScreen>(crypto, used, &messenger);
        screen->resize(900, 900);
        screen->show();
    }
    // Finds hidden controls too, so a test can ask for one before it is shown. An unknown name
    // gives null.
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(name); }
    QLineEdit* input(const char* name) const { return screen->findChild<QLineEdit*>(name); }
    VaultSession& session() const { return screen->session(); }
    QString messageLine() const { return screen->findChild<QLabel*>("messageLine")->text(); }
    // Also true before anything has started, so waiting for it right after a click relies on the
    // click marking the session busy before it returns.
    bool settled() const { return !session().state().busy; }

    // Declared before the screen, which is given its address, and so destroyed after it.
    BinaryMessenger messenger;
    std::unique_ptr<VaultScreen> screen;
};

TEST_F(EntryPanelActionsTest, SwitchingTheCodeModeDropsAPendingEmailedCodeAndTheTypedCode) {
    TestServer server;
    server.addAccount(QStringLiteral("ana@example.com"), QStringLiteral("senha de entrada"));
    AppSettings used = testSettings(server.baseUrl());
    used.extraCaFile = server.caFile();
    used.supportDirectory = home.path();
    show(used);
    EXPECT_EQ(screen->focusWidget(), input("emailField")) << "the form opens on the e-mail";

    QTest::keyClicks(input("emailField"), QStringLiteral("ana@example.com"));
    QTest::keyClicks(input("loginPasswordField"), QStringLiteral("senha de entrada"));
    // Switching to e-mail before a code was sent hides the code input and makes the sign-in button
    // ask for the code instead.
    QTest::mouseClick(button("emailSegment"), Qt::LeftButton);
    EXPECT_FALSE(input("codeField")->isVisible());
    EXPECT_EQ(button("signIn")->text(), "Enviar código por e-mail");
    QTest::mouseClick(button("signIn"), Qt::LeftButton);
    // Being idle alone would also be true after a refusal, so the code input must be visible as
    // well. If it never is, the message line tells why.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && input("codeField")->isVisible(); }, 20000))
        << messageLine().toStdString();
    EXPECT_EQ(messageLine(), "Enviando para a***@example.com. Confira também o spam.");
    // The message line serves for news and failures alike; this property is what tells them apart.
    EXPECT_EQ(screen->findChild<QLabel*>("messageLine")->property("role"), "muted") << "news, not a failure";
    EXPECT_EQ(screen->focusWidget(), input("codeField")) << "the code is what comes next";
    EXPECT_EQ(button("signIn")->text(), "Entrar na conta →");
    EXPECT_TRUE(button("resendCode")->isVisible());
    // An incomplete code, never sent, only so that there is something typed for the switch to
    // drop.
    QTest::keyClicks(input("codeField"), QStringLiteral("123"));

    // Switching away clears both halves at once: the challenge the server gave and the digits
    // typed for it. A code kept here would end up in the authenticator's input.
    QTest::mouseClick(button("authenticatorSegment"), Qt::LeftButton);
    EXPECT_FALSE(session().state().emailChallenge.has_value());
    EXPECT_TRUE(input("codeField")->text().isEmpty());
    // Going back does not restore the challenge, so the panel starts over at sending a code.
    QTest::mouseClick(button("emailSegment"), Qt::LeftButton);
    EXPECT_FALSE(input("codeField")->isVisible()) << "the code sent before is gone";
    EXPECT_EQ(button("signIn")->text(), "Enviar código por e-mail");
    EXPECT_FALSE(button("resendCode")->isVisible());
}

TEST_F(EntryPanelActionsTest, EnterInTheRecoveryKeyInputOpensTheVaultWithTheRecoveryKey) {
    show(settings);
    // Made locally, so the keyring and the recovery key that opens it are both known to the test
    // without a server.
    VaultCrypto::NewVault vault = crypto.createDevice(QStringLiteral("user-1"));
    // Session first, then keyring: together they give the signed-in state with a vault that is
    // still closed, where the recovery button is offered.
    session().acceptSession(QStringLiteral("token"), QStringLiteral("user-1"));
    session().acceptKeyring(vault.keyring);
    QTest::mouseClick(button("recoveryToggle"), Qt::LeftButton);
    ASSERT_EQ(input("vaultSecretField")->accessibleName(), "Chave de recuperação");

    // A key that is not this vault's. Opening must fail with a message and leave the session
    // usable for another attempt.
    QTest::keyClicks(input("vaultSecretField"), QStringLiteral("q89iDbKLfIAisw2TNVU5bSxX0pM1MwmPa33wTfGIcPW="));
    QTest::keyClick(input("vaultSecretField"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }));
    EXPECT_EQ(messageLine(), "Não foi possível abrir o cofre. Confira a chave de acesso.");
    EXPECT_TRUE(input("vaultSecretField")->text().isEmpty()) << "the typed key does not stay on screen";

    // Typed without clearing first, which works only because the failed attempt emptied the input.
    QTest::keyClicks(input("vaultSecretField"), vault.recoveryKeyText);
    QTest::keyClick(input("vaultSecretField"), Qt::Key_Return);
    // The vault opens; trusting this device then fails, as no server answers here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return session().state().hasVaultKey(); }));
}

TEST_F(EntryPanelActionsTest, TheButtonsForAnotherDeviceStartARequestAndShowItsCode) {
    TestServer server;
    const QString email = QStringLiteral("ana@example.com");
    const QString password = QStringLiteral("senha de entrada");
    server.addAccount(email, password, TestServer::kAuthenticatorSecret);
    // The other device has its own crypto and session, so this screen shares nothing with it
    // except the account on the server.
    VaultCrypto phoneCrypto;
    Device phone(phoneCrypto, server.baseUrl(), server.caFile());
    phone.signIn(email, password, server.authenticatorCode(TestServer::kAuthenticatorSecret));
    // Unlocking there leaves the account with a vault. Without one, this screen would offer to
    // create a vault after signing in, not to pair.
    runTask(phone.session->unlock());
    AppSettings used = testSettings(server.baseUrl());
    used.extraCaFile = server.caFile();
    used.supportDirectory = home.path();
    // Both fakes answer on the messenger the screen will use, so they are in place before show()
    // builds it.
    FakeKeychain keychain(messenger);
    FakeOwnerCheck owner(messenger, true);
    show(used);

    // Signed out: a sign-in approval, which can be dropped again.
    QTest::mouseClick(button("signInByDevice"), Qt::LeftButton);
    // The first press has no e-mail to go with, so it ends in a message and no request is made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }));
    EXPECT_EQ(messageLine(), "Informe o e-mail da conta para solicitar autorização.");
    QTest::keyClicks(input("emailField"), email);
    QTest::mouseClick(button("signInByDevice"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 20000));
    // Only the beginning is compared, because the code that follows is different for each request.
    EXPECT_TRUE(messageLine().startsWith("No aparelho conectado, abra Dispositivos e confira o código "))
        << messageLine().toStdString();
    EXPECT_EQ(button("signInByDevice")->text(), "Verificar autorização");
    // Cancelling takes effect at once: the request is gone and the button has its first text back
    // without any waiting.
    QTest::mouseClick(button("cancelApproval"), Qt::LeftButton);
    EXPECT_FALSE(session().state().approvalRequest.has_value());
    EXPECT_EQ(button("signInByDevice")->text(), "Autorizar por outro aparelho");
    EXPECT_FALSE(button("cancelApproval")->isVisible());

    // Signed in without the vault key: a pairing, with the code to compare on the panel.
    server.shiftClock(30);
    QTest::keyClicks(input("loginPasswordField"), password);
    // With the usual 30-second step of authenticator codes, the clock moved above makes this a
    // later code than the one the other device signed in with.
    QTest::keyClicks(input("codeField"), server.authenticatorCode(TestServer::kAuthenticatorSecret));
    QTest::mouseClick(button("signIn"), Qt::LeftButton);
    // The pairing button appears once the session is signed in, has the account's keyring and
    // still lacks the vault key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && button("pairing")->isVisible(); }, 20000))
        << messageLine().toStdString();
    auto* codeLine = screen->findChild<QLabel*>("pairingCode");
    // The code belongs to a pairing, so its line stays hidden until one has been started.
    EXPECT_FALSE(codeLine->isVisible());
    QTest::mouseClick(button("pairing"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 20000));
    const VaultSessionState& state = session().state();
    // Checked before the id is read on the next line; an empty optional must not be dereferenced.
    ASSERT_TRUE(state.pairingId) << messageLine().toStdString();
    // Worked out again from the public key and the pairing id, independently of the panel. The
    // message and the code line must both show this same code, or the person would have nothing
    // reliable to compare.
    const QString code = VaultCrypto::pairingCode(state.pairingKeyPair.publicKeyText(), *state.pairingId);
    EXPECT_EQ(messageLine(), "No aparelho já desbloqueado, toque em Dispositivos e confira o código " + code + ".");
    EXPECT_TRUE(codeLine->isVisible());
    EXPECT_EQ(codeLine->text(), "Confira o código " + code + " no outro aparelho.");
    EXPECT_EQ(button("pairing")->text(), "Verificar autorização");
    // The same button now checks instead of starting again. Nobody has approved on the other
    // device, so the answer is that it is still waiting.
    QTest::mouseClick(button("pairing"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 20000));
    EXPECT_EQ(messageLine(), "Aguardando aprovação no outro aparelho.");
    // The fakes are local to the test and go before the fixture's members, so the screen would
    // otherwise outlive them.
    screen.reset(); // before the keychain it uses
}

TEST_F(EntryPanelActionsTest, CreatingAnAccountOpensTheWebsiteOrSaysWhereToGo) {
    // Put on the messenger before the screen is shown, and it notes each address it is asked to
    // open.
    FakeUrlLauncher urls(messenger);
    show(settings);
    QTest::mouseClick(button("createAccount"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }));
    // Comparing the whole list also shows that one press opens the page only once.
    EXPECT_EQ(urls.opened, QStringList{"https://ferrovane.example/criar-conta/"});
    EXPECT_EQ(messageLine(), "");

    // From here on the launcher reports that nothing could be opened, so the person must be told
    // where to go instead.
    urls.opens = false;
    QTest::mouseClick(button("createAccount"), Qt::LeftButton);
    // The first press left the message line empty, so waiting for a text makes sure that the
    // answer to this second press is the one being read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && !messageLine().isEmpty(); }));
    EXPECT_EQ(messageLine(), "Não foi possível abrir o navegador. Acesse ferrovane.example.");
}

} // namespace
