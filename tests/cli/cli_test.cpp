// ferrovane-cli as a person and a script meet it: the real program against the real server, on
// devices of their own (a data folder and keychain services each), prompts typed at a terminal.

#include "cli/cli_shell.h"
#include "core/json.h"
#include "engine/plugin_registry.h"
#include "fixtures/fake_wall_clock.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "fixtures/test_server.h"
#include "plugins/device_owner_plugin.h"
#include "plugins/keychain_plugin.h"
#include "session/vault_session.h"
#include "terminal_process.h"
#include "vault/entry.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// These three values are typed at prompts and afterwards searched for in what the terminal showed,
// so a title, user name or address used in a test should not contain one of them, or
// expectNoSecretShown could fail on harmless text.
const QString kPassword = QStringLiteral("senha-de-entrada-9");
const QString kPin = QStringLiteral("482915");
const QString kSitePassword = QStringLiteral("Xq7-segredo-do-site");

// One machine the CLI runs on: its data folder and keychain services.
class Machine {
public:
    // Starts from the system's variables so the program still runs as it would for the user, then
    // replaces four of them; insert overwrites a value already set, so a developer's own settings
    // do not reach the test.
    QProcessEnvironment environment(const QString& baseUrl, const QString& caFile) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FERROVANE_API_BASE_URL"), baseUrl);
        environment.insert(QStringLiteral("FERROVANE_EXTRA_CA"), caFile);
        environment.insert(QStringLiteral("FERROVANE_DATA_DIR"), m_data.path());
        environment.insert(QStringLiteral("FERROVANE_APP_IDENTIFIER"), m_identifier);
        return environment;
    }

    // The in-process twin of environment(): the same folder and identifier, so a session built
    // inside the test finds what the separate program saved, and the other way round. Change one
    // without the other and the machine splits in two.
    AppSettings settings(const QString& baseUrl, const QString& caFile) const {
        AppSettings settings;
        settings.apiBaseUrl = baseUrl;
        settings.websiteUrl = QStringLiteral("https://ferrovane.example");
        settings.appIdentifier = m_identifier;
        settings.extraCaFile = caFile;
        settings.supportDirectory = m_data.path();
        return settings;
    }

private:
    // The folder is deleted with the Machine, so processes and sessions that use it have to end
    // first.
    QTemporaryDir m_data;
    // The random part, 32 hexadecimal digits without hyphens, keeps the keychain services of one
    // test or run apart from those of another.
    QString m_identifier = QStringLiteral("test.ferrovane.cli.") + QUuid::createUuid().toString(QUuid::Id128);
};

// The window's side of the same machine: its session over the plug-ins the shell registers.
class WindowOnMachine {
public:
    // The session is made in the body, not in the initializer list, because m_crypto and
    // m_messenger are declared after it and would not be constructed yet. The plug-ins go in
    // first, so whatever the session asks over the messenger while it loads finds them registered.
    explicit WindowOnMachine(const AppSettings& settings) {
        m_plugins.registerPlugin(QStringLiteral("keychain"), std::make_unique<KeychainPlugin>());
        m_plugins.registerPlugin(QStringLiteral("device_owner"), std::make_unique<DeviceOwnerPlugin>());
        session = std::make_unique<VaultSession>(m_crypto, settings, &m_messenger, prompts);
        session->loadSavedState();
    }

    // Filled by the test before it starts a task that asks for a PIN.
    ScriptedPrompts prompts;
    std::unique_ptr<VaultSession> session;

private:
    VaultCrypto m_crypto;
    BinaryMessenger m_messenger;
    PluginRegistry m_plugins{m_messenger};
};

// The lines a person types into the shell, each after the clock moved on by its delay.
class ScriptedLines {
public:
    ScriptedLines(FakeWallClock& clock, std::deque<std::pair<qint64, QString>> lines)
        : m_clock(clock)
        , m_lines(std::move(lines)) {}

    // Moves the clock before handing the line over, so the shell sees the pause as already past
    // when it gets the line. With the clock at 1,000,000 and a delay of 299,000, the line arrives
    // at 1,299,000. The pair is moved into locals before pop_front, which destroys the element in
    // the queue. No lines left gives nullopt, the end of input.
    QCoro::Task<std::optional<QString>> next() {
        if (m_lines.empty()) co_return std::nullopt;
        auto [delay, line] = std::move(m_lines.front());
        m_lines.pop_front();
        m_clock.ms += delay;
        co_return line;
    }

private:
    FakeWallClock& m_clock;
    std::deque<std::pair<qint64, QString>> m_lines;
};

// Expects data and title in the items it looks at: operator[] on a const Json does not add a
// missing key.
bool holdsTitle(const Json& items, const char* title) {
    for (const Json& item : items)
        if (item["data"]["title"] == title) return true;
    return false;
}

// One server serves the whole suite, but googletest builds a new fixture for each test, so each
// has its own Machine. Tests that count rows rely on this and on signing in with an account nobody
// else uses.
class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // An empty baseUrl means the suite's server. The certificate file stays the server's even when
    // a test passes another address.
    QProcessEnvironment environment(const QString& baseUrl = {}) const {
        return machine.environment(baseUrl.isEmpty() ? server->baseUrl() : baseUrl, server->caFile());
    }

    // The program is already running when this returns; the caller answers its prompts and then
    // calls finish. FV_CLI_BINARY has to expand to a string literal, as QStringLiteral takes
    // nothing else.
    std::unique_ptr<TerminalProcess> start(const QStringList& arguments, const QString& baseUrl = {}) const {
        return std::make_unique<TerminalProcess>(QStringLiteral(FV_CLI_BINARY), arguments, environment(baseUrl));
    }

    // Signs a new account in with a code sent by e-mail and saves this machine's access with kPin.
    QString signIn() {
        // Twelve digits of a new UUID keep this account apart from the others on the shared
        // server.
        email = QStringLiteral("cli-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        server->addAccount(email, kPassword);
        auto run = start({QStringLiteral("login"), QStringLiteral("--email"), email});
        // Each answer is typed only after its prompt was seen, and each search goes on from the
        // end of the last match, so the order of the questions is checked too. EXPECT is used
        // because googletest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(run->waitForError(QStringLiteral("Senha de entrada:")));
        run->type(kPassword);
        EXPECT_TRUE(run->waitForError(QStringLiteral("Código do autenticador")));
        // An empty line in place of an authenticator code leads on to the question for the
        // e-mailed one.
        run->type(QString());
        EXPECT_TRUE(run->waitForError(QStringLiteral("Código recebido por e-mail:")));
        // Read only now: the account is new, so there is no code for it until the sign-in has got
        // this far.
        run->type(server->latestCode(email));
        EXPECT_TRUE(run->waitForError(QStringLiteral("PIN de 6 dígitos:")));
        run->type(kPin);
        EXPECT_TRUE(run->waitForError(QStringLiteral("Confirme seu PIN:")));
        run->type(kPin);
        EXPECT_EQ(run->finish(), 0) << run->error().toStdString();
        expectNoSecretShown(*run);
        return email;
    }

    // Runs a command that opens the vault, typing the PIN, then the lines given as they are asked.
    struct Result {
        // The exit status, or -1 when finish gave up waiting or the program did not exit by
        // itself.
        int status;
        QByteArray output;
        QByteArray error;
    };
    // Each call is a new process, so the PIN is asked every time and nothing is carried over in
    // memory. The answers are pairs of the prompt to wait for and the line to type, in the order
    // they are asked. finish then sends the end of input, so a question the test did not foresee
    // meets that instead of a silent terminal.
    Result withPin(const QStringList& arguments, const QList<std::pair<QString, QString>>& answers = {},
                   const QString& baseUrl = {}) {
        auto run = start(arguments, baseUrl);
        EXPECT_TRUE(run->waitForError(QStringLiteral("PIN de 6 dígitos:"))) << run->error().toStdString();
        run->type(kPin);
        for (const auto& [prompt, answer] : answers) {
            EXPECT_TRUE(run->waitForError(prompt)) << run->error().toStdString();
            run->type(answer);
        }
        const int status = run->finish();
        expectNoSecretShown(*run);
        return {status, run->output(), run->error()};
    }

    // Adds a login with kSitePassword typed at the terminal; its id.
    QString addLogin(const QString& title, const QString& site) {
        // The new password is asked twice, hence two answers. The command prints the new id on
        // standard output, and trimming takes off its line end.
        const Result added = withPin({QStringLiteral("add"), QStringLiteral("--title"), title, QStringLiteral("--username"),
                                      QStringLiteral("ana"), QStringLiteral("--url"), site,
                                      QStringLiteral("--password-prompt")},
                                     {{QStringLiteral("Senha:"), kSitePassword},
                                      {QStringLiteral("Confirme a senha:"), kSitePassword}});
        EXPECT_EQ(added.status, 0) << added.error.toStdString();
        return QString::fromUtf8(added.output).trimmed();
    }

    // Looks at the error stream and the terminal's echo only. Standard output is left out because
    // some commands are asked to print the password there, such as show with --field password;
    // tests that expect none check that output themselves.
    static void expectNoSecretShown(const TerminalProcess& run) {
        for (const QByteArray* shown : {&run.error(), &run.echoed()})
            for (const QString& secret : {kPassword, kPin, kSitePassword})
                EXPECT_FALSE(shown->contains(secret.toUtf8())) << "shown: " << secret.toStdString();
    }

    static TestServer* server;
    Machine machine;
    QString email;
};

TestServer* CliTest::server = nullptr;

// Output that is not valid JSON, an empty one included, makes parse throw, which googletest
// reports as a failure of the test.
Json parsed(const QByteArray& output) {
    return Json::parse(output.toStdString());
}

TEST_F(CliTest, SignsInWithAnEmailedCodeAndThenOpensWithThePinAlone) {
    signIn();
    const QString id = addLogin(QStringLiteral("GitHub"), QStringLiteral("https://github.com"));
    // A UUID with hyphens: 32 digits and 4 hyphens. The test stops here otherwise, since the later
    // commands are built from this id.
    ASSERT_EQ(id.size(), 36);

    // A script's one value: the password and a new line, nothing else.
    const Result password = withPin({QStringLiteral("show"), QStringLiteral("github.com"), QStringLiteral("--field"),
                                     QStringLiteral("password")});
    // The entry was named by the host of its address, its title being only "GitHub".
    EXPECT_EQ(password.status, 0) << password.error.toStdString();
    EXPECT_EQ(password.output, kSitePassword.toUtf8() + '\n');

    // Without --reveal the entry is shown with its secrets left out, as text and as JSON.
    const Result shown = withPin({QStringLiteral("show"), id});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(shown.output.contains("GitHub"));
    EXPECT_FALSE(shown.output.contains(kSitePassword.toUtf8()));
    const Result record = withPin({QStringLiteral("show"), id, QStringLiteral("--json")});
    const Json item = parsed(record.output);
    EXPECT_EQ(item["id"], id.toStdString());
    EXPECT_EQ(item["data"]["username"], "ana");
    // The key is absent, not blank or masked, so a script can tell a hidden password from an empty
    // one.
    EXPECT_FALSE(item["data"].contains("password"));
    const Json revealed = parsed(withPin({QStringLiteral("show"), id, QStringLiteral("--json"), QStringLiteral("--reveal")}).output);
    EXPECT_EQ(revealed["data"]["password"], kSitePassword.toStdString());

    // The list's rows: the promised keys, never a secret.
    const Result listed = withPin({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(listed.status, 0);
    EXPECT_FALSE(listed.output.contains(kSitePassword.toUtf8()));
    const Json rows = parsed(listed.output);
    ASSERT_EQ(rows.size(), 1u);
    // The whole object is compared, so a key added to the row or dropped from it fails here as
    // surely as a wrong value. addLogin names no folder, which the list shows as "Sem pasta".
    const Json expected = {{"id", id.toStdString()}, {"title", "GitHub"},       {"kind", "login"},
                           {"username", "ana"},      {"folder", "Sem pasta"},  {"favorite", false},
                           {"uris", Json::array({"https://github.com"})}};
    EXPECT_EQ(rows[0], expected);
}

// The lower-case "banco" fits both titles. Status 4 stands for a name that does not lead to
// exactly one entry: here two matches, and at the end none.
TEST_F(CliTest, ANameOfTwoEntriesIsRefusedWithBothIds) {
    signIn();
    const QString first = addLogin(QStringLiteral("Banco pessoal"), QStringLiteral("https://banco.example"));
    const QString second = addLogin(QStringLiteral("Banco empresa"), QStringLiteral("https://banco.example/pj"));
    const Result ambiguous = withPin({QStringLiteral("show"), QStringLiteral("banco"), QStringLiteral("--field"),
                                      QStringLiteral("password")});
    EXPECT_EQ(ambiguous.status, 4);
    // Nothing on standard output, so a script that captures the password cannot take one of the
    // two by mistake.
    EXPECT_TRUE(ambiguous.output.isEmpty());
    EXPECT_TRUE(ambiguous.error.contains(first.toUtf8()));
    EXPECT_TRUE(ambiguous.error.contains(second.toUtf8()));
    EXPECT_EQ(withPin({QStringLiteral("show"), QStringLiteral("nada-assim")}).status, 4);
}

// Each step runs in a process of its own, so the lists show what the earlier command left stored,
// not what it held in memory. The entry is removed by title and restored by id, and the trash has
// to show that same id.
TEST_F(CliTest, RemovedEntriesGoToTheTrashAndComeBack) {
    signIn();
    const QString id = addLogin(QStringLiteral("Correio"), QStringLiteral("https://mail.example"));
    EXPECT_EQ(withPin({QStringLiteral("rm"), QStringLiteral("Correio")}).status, 0);
    EXPECT_TRUE(parsed(withPin({QStringLiteral("list"), QStringLiteral("--json")}).output).empty());
    const Json trash = parsed(withPin({QStringLiteral("list"), QStringLiteral("--trash"), QStringLiteral("--json")}).output);
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0]["id"], id.toStdString());
    EXPECT_EQ(withPin({QStringLiteral("restore"), id}).status, 0);
    EXPECT_EQ(parsed(withPin({QStringLiteral("list"), QStringLiteral("--json")}).output).size(), 1u);
}

TEST_F(CliTest, AnEditOverAStaleRevisionIsRefusedAndTheOtherChangeStays) {
    signIn();
    const QString id = addLogin(QStringLiteral("Loja"), QStringLiteral("https://loja.example"));
    // The first edit reads the entry, then waits for its new password while another one lands.
    auto stale = start({QStringLiteral("edit"), id, QStringLiteral("--password-prompt")});
    ASSERT_TRUE(stale->waitForError(QStringLiteral("PIN de 6 dígitos:")));
    stale->type(kPin);
    // This prompt is the sign that the first edit has already read the entry, so the second one is
    // sure to land after that read.
    ASSERT_TRUE(stale->waitForError(QStringLiteral("Senha:")));
    const Result other = withPin({QStringLiteral("edit"), id, QStringLiteral("--set"), QStringLiteral("username=bruno")});
    // The other edit has to succeed before the first goes on; without it there would be no newer
    // revision to collide with.
    ASSERT_EQ(other.status, 0) << other.error.toStdString();
    stale->type(QStringLiteral("nova-senha-que-perde"));
    ASSERT_TRUE(stale->waitForError(QStringLiteral("Confirme a senha:")));
    stale->type(QStringLiteral("nova-senha-que-perde"));
    EXPECT_EQ(stale->finish(), 1) << stale->error().toStdString();

    const Json item = parsed(withPin({QStringLiteral("show"), id, QStringLiteral("--json"), QStringLiteral("--reveal")}).output);
    // Both halves matter: the second edit's user name is kept, and the refused password did not
    // replace the old one.
    EXPECT_EQ(item["data"]["username"], "bruno");
    EXPECT_EQ(item["data"]["password"], kSitePassword.toStdString());
}

TEST_F(CliTest, OfflineTheCopyReadsAndChangesAreRefused) {
    signIn();
    addLogin(QStringLiteral("Nuvem"), QStringLiteral("https://nuvem.example"));
    // A loopback port where no server is expected to listen, so connecting fails quickly and
    // without leaving the machine.
    const QString unreachable = QStringLiteral("https://127.0.0.1:1/api/v1");
    // This process is new and cannot reach the server, so the value can only come from the copy
    // that earlier commands left in the data folder.
    const Result read = withPin({QStringLiteral("show"), QStringLiteral("Nuvem"), QStringLiteral("--field"),
                                 QStringLiteral("username")},
                                {}, unreachable);
    EXPECT_EQ(read.status, 0) << read.error.toStdString();
    EXPECT_EQ(read.output, "ana\n");
    const Result refused = withPin({QStringLiteral("edit"), QStringLiteral("Nuvem"), QStringLiteral("--set"),
                                    QStringLiteral("title=Outra")},
                                   {}, unreachable);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.error.contains("Conecte-se"));
    // Asked with the server reachable again: the refused title was not kept aside and sent later.
    EXPECT_EQ(parsed(withPin({QStringLiteral("list"), QStringLiteral("--json")}).output)[0]["title"], "Nuvem");
}

// Goes both ways: the window opens what the program saved, then the program reads what the window
// saved. The window is built only after signIn and addLogin have finished, because its constructor
// loads the saved state.
TEST_F(CliTest, TheWindowOpensTheAccessTheCliSavedAndSeesItsEntries) {
    signIn();
    addLogin(QStringLiteral("Do terminal"), QStringLiteral("https://terminal.example"));
    WindowOnMachine window(machine.settings(server->baseUrl(), server->caFile()));
    // The PIN chosen in signIn; the window has to be given the same one.
    window.prompts.pins = {kPin};
    runTask(window.session->deviceUnlock());
    ASSERT_TRUE(window.session->state().hasVaultKey());
    EXPECT_TRUE(holdsTitle(window.session->state().items, "Do terminal"));

    runTask(window.session->saveItem(normalizeEntry(Json{{"title", "Da janela"}, {"username", "bia"}}), std::nullopt, false));
    const Result read = withPin({QStringLiteral("show"), QStringLiteral("Da janela"), QStringLiteral("--field"),
                                 QStringLiteral("username")});
    EXPECT_EQ(read.status, 0) << read.error.toStdString();
    EXPECT_EQ(read.output, "bia\n");
}

TEST_F(CliTest, TheCliOpensTheAccessTheWindowSaved) {
    email = QStringLiteral("janela-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    // With an authenticator secret on the account, the window can sign in without an e-mailed
    // code.
    server->addAccount(email, kPassword, QString::fromLatin1(TestServer::kAuthenticatorSecret));
    WindowOnMachine window(machine.settings(server->baseUrl(), server->caFile()));
    // withPin types kPin below, so the access has to be saved under that same PIN.
    window.prompts.pins = {kPin};
    VaultSession& session = *window.session;
    session.setEmailField(email);
    session.setLoginPasswordField(kPassword);
    // Computed just before the sign-in, since authenticator codes hold only for a short time.
    session.setCodeField(server->authenticatorCode(QString::fromLatin1(TestServer::kAuthenticatorSecret)));
    runTask(session.login());
    runTask(session.unlock()); // the account's first vault, as the panel makes it
    ASSERT_TRUE(session.state().hasVaultKey());
    runTask(session.saveItem(normalizeEntry(Json{{"title", "Feito na janela"}}), std::nullopt, false));

    const Result listed = withPin({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(listed.status, 0) << listed.error.toStdString();
    const Json rows = parsed(listed.output);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], "Feito na janela");
}

// Runs the shell inside the test, not as a program, because the five minutes pass on a clock the
// test moves by hand.
TEST_F(CliTest, TheShellAsksThePinOnceUntilFiveIdleMinutesLockIt) {
    signIn();
    addLogin(QStringLiteral("Servidor"), QStringLiteral("https://ci.example"));
    ScriptedPrompts prompts;
    // Three PINs for two expected questions: one question too many is then answered and counted,
    // and shows up as a wrong number below.
    prompts.pins = {kPin, kPin, kPin};
    int pinQuestions = 0;
    prompts.whilePinAsked = [&pinQuestions] { ++pinQuestions; };
    const VaultCrypto crypto;
    CliSession cli(crypto, machine.settings(server->baseUrl(), server->caFile()), &prompts);
    FakeWallClock clock;
    clock.ms = 1'000'000;
    // The third line comes 598 s after the first, well past 300 s, yet finds the vault open: the
    // idle time starts again with each command. The last pause is exactly 300 s, so reaching the
    // limit is enough to lock.
    ScriptedLines lines(clock, {{0, QStringLiteral("list")},
                                {299'000, QStringLiteral("show Servidor --field username")},
                                {299'000, QStringLiteral("show Servidor --field username")},
                                {300'000, QStringLiteral("show Servidor --field username")}});
    // The lambda holds lines by reference, so lines has to live until run has ended.
    CliShell shell(cli, [&lines] { return lines.next(); }, clock.clock());
    runTask(shell.run());
    // Once to open, once more after the five idle minutes; the two 299-second pauses kept it open.
    EXPECT_EQ(pinQuestions, 2);
    // When the lines run out the shell ends and the vault is locked again, though it had just been
    // opened.
    EXPECT_FALSE(cli.state().hasVaultKey());
}

// These runs have no terminal behind their standard input, so a command here that needed a PIN
// would find nobody to type it.
TEST_F(CliTest, StatusAndRefusalsNeedNoPin) {
    // No account on this machine: nothing to open, and status says so, parseable.
    const FinishedProcess signedOut = runWithInput(QStringLiteral(FV_CLI_BINARY), {QStringLiteral("list")}, environment());
    EXPECT_EQ(signedOut.status, 3);
    const FinishedProcess status =
        runWithInput(QStringLiteral(FV_CLI_BINARY), {QStringLiteral("status"), QStringLiteral("--json")}, environment());
    // The status repeats that there is no account, and the JSON is still printed in full, so a
    // script can use either.
    EXPECT_EQ(status.status, 3);
    const Json shape = parsed(status.output);
    EXPECT_EQ(shape["signed_in"], false);
    EXPECT_EQ(shape["offline"], false);
    EXPECT_EQ(shape["server"], server->baseUrl().toStdString());
    EXPECT_TRUE(shape["last_sync"].is_null());

    struct Case {
        QStringList arguments;
        int status;
    };
    // Wrong usage gives 2 although this machine has no account, which alone would give 3: the
    // arguments are judged before the account is looked for. The cases are an unknown command, an
    // unknown option, a missing name, a password given in the arguments and a length that is too
    // short.
    for (const Case& wrong : {Case{{QStringLiteral("voar")}, 2}, Case{{QStringLiteral("list"), QStringLiteral("--nada")}, 2},
                              Case{{QStringLiteral("show")}, 2},
                              Case{{QStringLiteral("edit"), QStringLiteral("x"), QStringLiteral("--set"),
                                    QStringLiteral("password=123")},
                                   2},
                              Case{{QStringLiteral("generate"), QStringLiteral("--length"), QStringLiteral("3")}, 2}}) {
        const FinishedProcess run = runWithInput(QStringLiteral(FV_CLI_BINARY), wrong.arguments, environment());
        EXPECT_EQ(run.status, wrong.status) << wrong.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.output.isEmpty());
    }
    const FinishedProcess generated = runWithInput(QStringLiteral(FV_CLI_BINARY),
                                                   {QStringLiteral("generate"), QStringLiteral("--length"), QStringLiteral("40")},
                                                   environment());
    // Generating a password needs no account either. Trimming removes the line end, which leaves
    // the 40 characters asked for.
    EXPECT_EQ(generated.status, 0);
    EXPECT_EQ(generated.output.trimmed().size(), 40);
}

} // namespace
