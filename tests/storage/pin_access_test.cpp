/*
 * Checks PinAccess against a fake keychain, a scripted prompt and a clock the tests move by hand.
 * A read asks for the PIN, counts the attempt in its own keychain item, then opens the record; a
 * right PIN sets the count back to zero, and wrong ones from the fifth on impose a growing wait. A
 * save reuses the key left by an earlier read until lock() or forget() drops it. When the script
 * has no answers left the question ends as cancelled, which is how the wrong-PIN tests finish.
 */
#include "core/failures.h"
#include "fixtures/fake_plugins.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "storage/pin_fixture.h"

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("test.ferrovane.pin");
const QString kRecordKey = QStringLiteral("pin_account");
const QString kAttemptsKey = QStringLiteral("pin_attempts");

class PinAccessTest : public ::testing::Test {
protected:
    // The failure text of a read, or "" when it succeeded.
    QString readFailure() {
        try {
            runTask(pin.read());
            return {};
        } catch (const MessageFailure& failure) {
            return failure.text();
        }
    }
    // Gives JSON null when no attempt is stored, so a comparison with an expected count fails
    // instead of throwing.
    Json attempts() const {
        const auto stored = keychain.item(kService, kAttemptsKey);
        return stored ? Json::parse(stored->toStdString()) : Json();
    }
    // Needs a stored record: value() throws on an absent item.
    Json storedRecord() const { return Json::parse(keychain.item(kService, kRecordKey).value().toStdString()); }
    // until is a moment in milliseconds on the same clock as now, and 0 leaves no wait in force.
    void storeAttempts(qint64 count, qint64 until) {
        keychain.setItem(kService, kAttemptsKey, text(Json{{"count", count}, {"until", until}}));
    }

    // pin is built from the members above it and reads now through its clock, so it stays last.
    // Changing now moves the time without sleeping.
    BinaryMessenger messenger;
    FakeKeychain keychain{messenger};
    ScriptedPinPrompt prompt;
    qint64 now = 1'700'000'000'000;
    const VaultCrypto crypto;
    PinAccess pin{crypto, prompt.function(), KeychainStore(&messenger, kService, false), [this] { return now; }};
};

TEST(PinAccessWaits, DoubleFromTheFifthFailureUpToAnHour) {
    // The wait in seconds is 30 doubled for each failure past the fifth: the 6th gives 60 and the
    // 11th 1920, while the 12th would give 3840 and is capped at 3600.
    const qint64 expected[] = {0, 0, 0, 0, 30, 60, 120, 240, 480, 960, 1920, 3600, 3600, 3600};
    for (qint64 attempt = 1; attempt <= 14; ++attempt)
        EXPECT_EQ(PinAccess::waitAfterFailure(attempt), expected[attempt - 1]) << "attempt " << attempt;
    // Doubling 995 times would overflow 64 bits, so the cap has to hold without computing that
    // product.
    EXPECT_EQ(PinAccess::waitAfterFailure(1000), 3600);
}

TEST_F(PinAccessTest, ARightPinOpensTheRecordResetsTheCountAndIsKeptUntilLock) {
    keychain.setItem(kService, kRecordKey, text(pinRecord()));
    // Starts from 3 so that the reset to zero can be told from a count that was left alone.
    storeAttempts(3, 0);
    prompt.answers = {kRightPin};
    EXPECT_EQ(runTask(pin.read()), savedAccess("token-1"));
    EXPECT_EQ(prompt.asked, QList<PinQuestion>{PinQuestion::Unlock});
    EXPECT_EQ(attempts(), (Json{{"count", 0}, {"until", 0}}));

    // A save in the same session reuses the key and its salt without asking.
    runTask(pin.save(savedAccess("token-2")));
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(storedRecord()["salt"], pinRecord()["salt"]);

    // After a lock a save asks again, to confirm the PIN since a PIN record exists.
    pin.lock();
    // One answer is for the save and the other for the last read, which asks again although the
    // save has just obtained the key.
    prompt.answers = {kRightPin, kRightPin};
    runTask(pin.save(savedAccess("token-3")));
    EXPECT_EQ(prompt.asked, (QList<PinQuestion>{PinQuestion::Unlock, PinQuestion::Confirm}));
    EXPECT_EQ(runTask(pin.read()), savedAccess("token-3"));
}

TEST_F(PinAccessTest, WrongPinsAreToldWhileTheQuestionStaysOpenAndFromTheFifthMustWait) {
    keychain.setItem(kService, kRecordKey, text(pinRecord()));
    // A single read consumes all six answers: five are checked and counted, and the sixth falls
    // inside the wait set by the fifth.
    prompt.answers = {kWrongPin, kWrongPin, kWrongPin, kWrongPin, kWrongPin, kRightPin};
    EXPECT_EQ(readFailure(), "Desbloqueio cancelado.");
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.refusals, (QStringList{"PIN incorreto. Tente novamente.", "PIN incorreto. Tente novamente.",
                                            "PIN incorreto. Tente novamente.", "PIN incorreto. Tente novamente.",
                                            "PIN incorreto. Aguarde 30 segundos para tentar novamente.",
                                            "Muitas tentativas. Aguarde 30 segundos para tentar novamente."}));
    // The right PIN typed inside the wait was refused without being counted.
    EXPECT_EQ(attempts(), (Json{{"count", 5}, {"until", now + 30'000}}));

    // A new question inside the wait: refused before asking, and not counted.
    now += 10'001;
    prompt.answers = {kRightPin};
    // 30,000 ms less 10,001 leaves 19,999 ms, shown as 20 seconds because the remainder is rounded
    // up.
    EXPECT_EQ(readFailure(), "Muitas tentativas. Aguarde 20 segundos para tentar novamente.");
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(attempts()["count"], 5);

    // Once the wait is over the right PIN resets the count, and the next wrong one waits no more.
    now += 20'000;
    // Uses the right PIN still in the script, since the refused read did not ask for it. The clock
    // is now 30,001 ms past the fifth failure.
    EXPECT_EQ(readFailure(), "");
    prompt.refusals.clear();
    prompt.answers = {kWrongPin};
    EXPECT_EQ(readFailure(), "Desbloqueio cancelado.");
    EXPECT_EQ(prompt.refusals, QStringList{"PIN incorreto. Tente novamente."});
    // A first failure has no wait, so until equals the moment of the attempt.
    EXPECT_EQ(attempts(), (Json{{"count", 1}, {"until", now}}));
}

TEST_F(PinAccessTest, LaterFailuresWaitLongerUpToAnHour) {
    keychain.setItem(kService, kRecordKey, text(pinRecord()));
    const struct {
        // The count before the wrong PIN: 5 makes it the sixth failure, hence 60 seconds.
        qint64 storedCount;
        qint64 wait;
    } cases[] = {{5, 60}, {11, 3600}, {40, 3600}};
    for (const auto& c : cases) {
        storeAttempts(c.storedCount, 0);
        prompt.answers = {kWrongPin};
        EXPECT_EQ(readFailure(), "Desbloqueio cancelado.");
        // Refusals pile up across the cases, so the last one belongs to this round.
        EXPECT_EQ(prompt.refusals.last(),
                  QStringLiteral("PIN incorreto. Aguarde %1 segundos para tentar novamente.").arg(c.wait));
        EXPECT_EQ(attempts(), (Json{{"count", c.storedCount + 1}, {"until", now + c.wait * 1000}}));
    }
}

TEST_F(PinAccessTest, RefusalsBeforeAnyAttemptCountNothing) {
    Json otherVersion = pinRecord();
    otherVersion["version"] = 2;
    Json shortSalt = pinRecord();
    // Twelve Base64 characters with one pad make 8 bytes, half the 16 of a salt that save()
    // creates.
    shortSalt["salt"] = "AAECAwQFBgc=";
    const struct {
        std::optional<Json> record;
        std::optional<QString> answer;
        QString message;
        // Tells where the refusal happens: 0 for a missing record or another version, found before
        // asking, and 1 for a bad answer or salt, found after it.
        int prompts;
    } cases[] = {
        {std::nullopt, kRightPin, "Crie seu PIN ao entrar na conta.", 0},
        {otherVersion, kRightPin, "Proteção local incompatível.", 0},
        {pinRecord(), std::nullopt, "Desbloqueio cancelado.", 1},
        {pinRecord(), QStringLiteral("12345"), "Use um PIN de 6 dígitos.", 1},
        {pinRecord(), QStringLiteral("12345a"), "Use um PIN de 6 dígitos.", 1},
        {pinRecord(), QStringLiteral("1234567"), "Use um PIN de 6 dígitos.", 1},
        {pinRecord(), QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666"), "Use um PIN de 6 dígitos.", 1},
        {shortSalt, kRightPin, "Proteção local inválida.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        if (c.record)
            keychain.setItem(kService, kRecordKey, text(*c.record));
        else
            runTask(pin.forget());
        prompt.asked.clear();
        prompt.answers = {c.answer};
        EXPECT_EQ(readFailure(), c.message);
        EXPECT_EQ(prompt.asked.size(), c.prompts);
        EXPECT_FALSE(keychain.item(kService, kAttemptsKey).has_value());
    }
}

// The PIN is right but the box cannot be opened, so a count of 1 shows the write came first.
// Counting afterwards would let an attempt that fails midway go unrecorded.
TEST_F(PinAccessTest, AnAttemptIsCountedBeforeTheBoxIsOpened) {
    Json damaged = pinRecord();
    damaged["box"]["version"] = 2;
    keychain.setItem(kService, kRecordKey, text(damaged));
    prompt.answers = {kRightPin};
    EXPECT_EQ(readFailure(), "Versão criptográfica inválida.");
    EXPECT_EQ(attempts()["count"], 1);
}

TEST_F(PinAccessTest, SavingWithoutARecordCreatesThePinAndForgetRemovesBothItems) {
    prompt.answers = {kRightPin};
    runTask(pin.save(savedAccess("token-1")));
    EXPECT_EQ(prompt.asked, QList<PinQuestion>{PinQuestion::Choose});
    const Json created = storedRecord();
    EXPECT_EQ(created["version"], 1);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(created["salt"].get<std::string>())).size(), 16);
    EXPECT_EQ(keychain.options(kService, kRecordKey).value("user_presence"), false);

    // The key from the save is still held, yet the read asks; otherwise the wrong PIN would not be
    // refused.
    prompt.answers = {kWrongPin, kRightPin};
    EXPECT_EQ(runTask(pin.read()), savedAccess("token-1"));
    EXPECT_EQ(prompt.refusals, QStringList{"PIN incorreto. Tente novamente."});

    runTask(pin.forget());
    EXPECT_FALSE(keychain.item(kService, kRecordKey).has_value());
    EXPECT_FALSE(keychain.item(kService, kAttemptsKey).has_value());
    // The key went with the record: the next save creates a PIN again, with a new salt.
    prompt.answers = {kRightPin};
    runTask(pin.save(savedAccess("token-1")));
    EXPECT_EQ(prompt.asked.last(), PinQuestion::Choose);
    EXPECT_NE(storedRecord()["salt"], created["salt"]);
}

} // namespace

// Both tasks start when called and are in progress together before either is awaited. If each read
// the stored 3 and wrote 4, one wrong PIN would be lost; two checked PINs must give 5.
TEST_F(PinAccessTest, OverlappingReadsCountEveryWrongPinTheyCheck) {
    keychain.setItem(kService, kRecordKey, text(pinRecord()));
    storeAttempts(3, 0);
    prompt.answers = {kWrongPin, kWrongPin};
    prompt.delay = std::chrono::milliseconds(20);

    QCoro::Task<Json> first = pin.read();
    QCoro::Task<Json> second = pin.read();
    // Tasks can be moved but not copied, so the list holds pointers to them.
    for (QCoro::Task<Json>* read : {&first, &second})
        EXPECT_THROW(runTask(std::move(*read)), MessageFailure);
    // Without a refusal the next check would hold at 3 with no PIN checked at all.
    EXPECT_GE(prompt.refusals.size(), 1);
    EXPECT_EQ(attempts()["count"], 3 + prompt.refusals.size());
}
