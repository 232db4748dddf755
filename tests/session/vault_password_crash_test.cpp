// The app killed (SIGKILL) at a random point of a vault password change, round after round, against
// the reference server: the vault still opens on that device, with its saved access or else with
// the recovery key, and the server's keyring opens with the former or the new password.

#include "crypto/vault_crypto.h"
#include "fixtures/qt_printers.h"
#include "fixtures/test_server.h"
#include "session/device_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int kRounds = 20;
const QString kEmail = QStringLiteral("queda@example.com");
const QString kPassword = QStringLiteral("senha de entrada");
const QString kPin = QStringLiteral("482615");

// The helper program on this device: its data folder and keychain items stay from run to run.
class AppOnDevice {
public:
    explicit AppOnDevice(const TestServer& server)
        : m_fixed{server.baseUrl(), server.caFile(), m_support.path(),
                  QStringLiteral("test.ferrovane.crash.") + QUuid::createUuid().toString(QUuid::Id128), kPin} {}

    // Runs a step to its end and gives its output lines; a failed step fails the test.
    QStringList run(const QString& mode, const QStringList& arguments) {
        QProcess process;
        start(process, mode, arguments);
        finish(process);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << mode.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Starts a change, and kills it once it has run for the given time past opening the vault. The
    // result: whether it ended by itself first.
    bool changeAndKill(const QString& newPassword, std::chrono::milliseconds after, qint64* took = nullptr) {
        QProcess process;
        start(process, QStringLiteral("change"), {newPassword});
        while (!process.canReadLine())
            if (!process.waitForReadyRead(60000)) {
                ADD_FAILURE() << "the change never started: " << process.readAllStandardError().toStdString();
                return false;
            }
        EXPECT_EQ(process.readLine().trimmed(), "changing");
        QElapsedTimer running;
        running.start();
        const bool ended = process.waitForFinished(static_cast<int>(after.count()));
        if (!ended) {
            process.kill(); // SIGKILL: nothing of the app runs after it
            finish(process);
        }
        if (took) *took = running.elapsed();
        return ended;
    }

private:
    void start(QProcess& process, const QString& mode, const QStringList& arguments) {
        process.start(QStringLiteral(FV_BIN_DIR "/vault_password_change_helper"),
                      QStringList{mode} + m_fixed + arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    static void finish(QProcess& process) { ASSERT_TRUE(process.waitForFinished(120000)); }

    QTemporaryDir m_support;
    QStringList m_fixed;
};

bool sameKey(const SecureKey& a, const SecureKey& b) {
    return a.read([&](auto x) { return b.read([&](auto y) { return std::equal(x.begin(), x.end(), y.begin()); }); });
}

TEST(VaultPasswordCrash, KilledAnywhereInAChangeTheVaultStillOpensAndTheKeyringOpensWithAPassword) {
    TestServer server;
    const QString userId = server.addAccount(kEmail, kPassword, TestServer::kAuthenticatorSecret);
    const auto otp = [&server] {
        server.shiftClock(30);
        return server.authenticatorCode(TestServer::kAuthenticatorSecret);
    };
    AppOnDevice app(server);
    QString current = QStringLiteral("a primeira senha do cofre");
    const QStringList setup = app.run(QStringLiteral("setup"), {kEmail, kPassword, otp(), current});
    ASSERT_EQ(setup.size(), 1);
    const QString recovery = setup[0];

    // Another device reads the server's keyring after each round.
    const VaultCrypto crypto;
    Device reader(crypto, server.baseUrl(), server.caFile());
    reader.signIn(kEmail, kPassword, otp());

    // A change that runs to its end tells how long the window for a kill is.
    qint64 fullChange = 0;
    const QString first = QStringLiteral("a segunda senha do cofre");
    ASSERT_TRUE(app.changeAndKill(first, std::chrono::minutes(2), &fullChange));
    current = first;

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", a change takes " << fullChange << " ms");
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> killAfter(0, fullChange);
    int killed = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const QString next = QStringLiteral("senha do cofre da rodada %1").arg(round);
        if (!app.changeAndKill(next, std::chrono::milliseconds(killAfter(random)))) ++killed;

        const QStringList opened = app.run(QStringLiteral("open"), {recovery});
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0] == "saved" || opened[0] == "recovery") << opened[0].toStdString();

        const Json keyring = runTask(reader.session->api(QStringLiteral("/vault/keys")))["keyring"];
        const SecureKey vaultKey = crypto.recover(recovery, userId, keyring);
        bool opensWithAPassword = false;
        for (const QString& password : {next, current}) {
            try {
                if (sameKey(crypto.unlock(password, userId, keyring), vaultKey)) {
                    opensWithAPassword = true;
                    current = password;
                    break;
                }
            } catch (const CryptoFailure&) {
                // Not this one.
            }
        }
        EXPECT_TRUE(opensWithAPassword) << "the keyring opens with neither the former nor the new password";
    }
    EXPECT_GT(killed, 0) << "no round was killed before its end";
}

} // namespace
