// The shell's end of the updates channel: the protocol answered from the framework's settings, and
// the relaunch held back until the app says it is ready, on paired messengers with the real codec
// and a virtual clock.

#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "fixtures/virtual_idle_timer.h"
#include "shell/desktop_updater.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Each test either calls the bridge from the app's end with shellCall or hands it a relaunch
// through the delegate pointer that the bridge gave to ScriptedUpdater, then looks at what reached
// the fake. The fake and the timer belong to the bridge, so the fixture's pointers to them hold
// only while the bridge lives. Messages move when the event loop runs and time moves when a test
// advances the timer, so the relaunch tests alternate the two.
const QString kChannel = QStringLiteral("test.ferrovane/updates");

// The framework's controller as the bridge sees it, with settings the test sets by hand.
struct ScriptedUpdater final : SoftwareUpdater {
    // Set by the bridge; the relaunch tests call through it as the framework would.
    UpdaterDelegate* delegate = nullptr;
    bool started = false;
    bool checks = false;
    bool downloads = false;
    // Empty stands for no check so far, which status answers as an empty string.
    std::optional<QDateTime> last;
    int userChecks = 0;
    bool fromSystem = false;
    bool verifies = true;

    void setDelegate(UpdaterDelegate* d) override { delegate = d; }
    void start() override { started = true; }
    bool automaticallyChecks() const override { return checks; }
    void setAutomaticallyChecks(bool on) override { checks = on; }
    bool automaticallyDownloads() const override { return downloads; }
    void setAutomaticallyDownloads(bool on) override { downloads = on; }
    std::optional<QDateTime> lastCheck() const override { return last; }
    void checkForUpdates() override { ++userChecks; }
    bool updatesFromSystem() const override { return fromSystem; }
    bool canVerifyUpdates() const override { return verifies; }
};

// The method and arguments are taken by value so that the coroutine's frame holds its own copies.
// The channel is only referred to and has to outlive the task; shellCall keeps to that by running
// the task to its end.
QCoro::Task<QVariant> call(const MethodChannel& channel, QString method, QVariant arguments = {}) {
    co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
}

class DesktopUpdaterTest : public ::testing::Test {
protected:
    DesktopUpdaterTest() {
        BinaryMessenger::pair(shellEnd, appEnd);
        auto scripted = std::make_unique<ScriptedUpdater>();
        // Taken before the move below, which leaves the unique_ptr empty.
        updater = scripted.get();
        auto timer = std::make_unique<VirtualIdleTimer>();
        retry = timer.get();
        // The prefix given here and kChannel have to agree: on another channel name nothing would
        // answer, and shellCall would throw MissingPluginException.
        bridge = std::make_unique<DesktopUpdater>(&shellEnd, "test.ferrovane", std::move(scripted),
                                                  BundleInfo{"0.3.1", "42"}, std::move(timer));
    }

    // Blocks until the answer is in. An error answer comes out as an exception, which is what the
    // EXPECT_THROW checks and the catch below rely on.
    QVariant shellCall(QString method, QVariant arguments = {}) {
        return runTask(call(app, std::move(method), std::move(arguments)));
    }

    // Lets pending messages and answers arrive, without moving virtual time.
    static void settle() {
        // Several short runs of the event loop instead of one, so that what one run queues is
        // handled by the next.
        for (int i = 0; i < 10; ++i)
            QTest::qWait(1);
    }

    // Members are destroyed in reverse order: the bridge goes first, while the messenger it was
    // given a pointer to still exists.
    BinaryMessenger shellEnd;
    BinaryMessenger appEnd;
    const MethodChannel app{&appEnd, kChannel};
    ScriptedUpdater* updater = nullptr;
    VirtualIdleTimer* retry = nullptr;
    std::unique_ptr<DesktopUpdater> bridge;
};

// The app's side: answers "prepareForUpdate" from a script and counts the questions.
struct ScriptedApp {
    // Must hold at least one answer, since an empty list would be read at index -1.
    QList<QVariant> answers; // used in order; the last one repeats
    int questions = 0;

    QCoro::Task<QVariant> answer(MethodCall call) {
        if (call.method != "prepareForUpdate") throw MissingPluginException(call.method);
        // With four answers, questions 0 to 3 take indexes 0 to 3, and a fifth question takes
        // index 3 again.
        const QVariant next = answers.at(std::min<qsizetype>(questions, answers.size() - 1));
        ++questions;
        co_return next;
    }
};

} // namespace

TEST_F(DesktopUpdaterTest, BecomesTheDelegateAndStartsTheFramework) {
    EXPECT_EQ(updater->delegate, bridge.get());
    EXPECT_TRUE(updater->started);
    // This takes the fake and the timer with it, so from here on only the channel may be used.
    bridge.reset();
    EXPECT_THROW(shellCall("status"), MissingPluginException) << "a bridge that is gone still answered";
}

TEST_F(DesktopUpdaterTest, StatusReportsAutomaticOnlyWhenChecksAndDownloadsAreBothOn) {
    struct Case {
        bool checks, downloads, automatic;
    };
    // The settings change under a living bridge, so status has to read them at each call, not once
    // at construction.
    for (const Case c :
         {Case{true, false, false}, Case{false, true, false}, Case{false, false, false}, Case{true, true, true}}) {
        updater->checks = c.checks;
        updater->downloads = c.downloads;
        const QVariantMap status = shellCall("status").toMap();
        EXPECT_EQ(status.value("automatic"), QVariant(c.automatic)) << c.checks << c.downloads;
    }
}

TEST_F(DesktopUpdaterTest, StatusCarriesTheBundleReleaseAndTheLastCheckInUtc) {
    const QVariantMap fresh = shellCall("status").toMap();
    // The map sorts its keys, so this compares the whole set: an ordinary install carries neither
    // systemPackage nor cannotUpdate.
    EXPECT_EQ(fresh.keys(), (QStringList{"automatic", "build", "lastCheck", "version"}));
    EXPECT_EQ(fresh.value("version"), "0.3.1");
    EXPECT_EQ(fresh.value("build"), "42");
    EXPECT_EQ(fresh.value("lastCheck"), "") << "a fresh install has never looked for updates";

    // Whole seconds, in UTC, ending in Z, whatever the time zone of the date given.
    updater->last = QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 654), QTimeZone(3 * 3600));
    // 09:08:07.654 three hours ahead of UTC is 06:08:07 there; the 654 ms are cut off, not rounded
    // up to 08.
    EXPECT_EQ(shellCall("status").toMap().value("lastCheck"), "2026-03-04T06:08:07Z");
}

TEST_F(DesktopUpdaterTest, AnInstallThePackageManagerUpdatesOrABuildWithoutTheKeySaysSo) {
    EXPECT_FALSE(shellCall("status").toMap().contains("cannotUpdate"));
    updater->fromSystem = true;
    EXPECT_EQ(shellCall("status").toMap().value("systemPackage"), QVariant(true));
    // The system flag is still on, so cannotUpdate is reported beside it and does not depend on
    // its absence.
    updater->verifies = false;
    EXPECT_EQ(shellCall("status").toMap().value("cannotUpdate"), QVariant(true));
}

TEST_F(DesktopUpdaterTest, SetAutomaticSetsBothSettingsAndRefusesAnythingButABoolean) {
    EXPECT_FALSE(shellCall("setAutomatic", true).isValid());
    EXPECT_TRUE(updater->checks);
    EXPECT_TRUE(updater->downloads);
    shellCall("setAutomatic", false);
    EXPECT_FALSE(updater->checks);
    EXPECT_FALSE(updater->downloads);

    // QVariant would convert each of these to a boolean, so the type itself has to be checked.
    // Both settings are off by now: a converted "true" or 1 would turn them on, while a converted
    // null would show only as a call that did not throw.
    for (const QVariant& wrong : {QVariant("true"), QVariant(), QVariant(qint64(1))}) {
        try {
            shellCall("setAutomatic", wrong);
            ADD_FAILURE() << "accepted " << wrong.toString().toStdString();
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), "INVALID_ARGUMENT");
            EXPECT_EQ(e.message(), "Opção inválida");
            EXPECT_FALSE(e.details().isValid());
        }
        EXPECT_FALSE(updater->checks) << "a refused call changed the settings";
    }
}

TEST_F(DesktopUpdaterTest, CheckStartsAUserCheckAndAnswersAtOnce) {
    EXPECT_FALSE(shellCall("check").isValid());
    EXPECT_EQ(updater->userChecks, 1);
    EXPECT_THROW(shellCall("Check"), MissingPluginException) << "method names are compared exactly";
    // This question goes from the shell to the app; the shell does not answer it itself.
    EXPECT_THROW(shellCall("prepareForUpdate"), MissingPluginException);
}

TEST_F(DesktopUpdaterTest, TheRelaunchWaitsUntilTheAppAnswersTrueAskingEveryTwoSeconds) {
    ScriptedApp scripted{{false, false, false, true}};
    // The lambda only passes the call on. The coroutine it returns refers to scripted, which lives
    // until the end of the test.
    app.setMethodCallHandler([&scripted](MethodCall c) { return scripted.answer(std::move(c)); });
    std::optional<std::chrono::milliseconds> relaunchedAt;
    std::chrono::milliseconds now{0};

    // True means postponed. The first question goes out at once, so the four fall at 0, 2, 4 and 6
    // seconds, and the fourth gets the yes.
    EXPECT_TRUE(updater->delegate->shouldPostponeRelaunch([&] { relaunchedAt = now; }));
    for (int step = 0; step < 20 && !relaunchedAt; ++step) {
        settle();
        // Once relaunched the timer is idle, so the assertion below would fail wrongly.
        if (relaunchedAt) break;
        ASSERT_TRUE(retry->isActive()) << "the bridge stopped asking";
        // Moved before the timer, so a relaunch during the advance would record the time just
        // reached.
        now += std::chrono::milliseconds(500);
        retry->advance(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(relaunchedAt.has_value());
    EXPECT_EQ(scripted.questions, 4);
    EXPECT_EQ(*relaunchedAt, std::chrono::seconds(6));
    EXPECT_FALSE(retry->isActive()) << "the bridge asked again after the relaunch";
}

TEST_F(DesktopUpdaterTest, WhileTheAppIsGoneTheShellKeepsAskingAndRelaunchesOnceItAnswersTrue) {
    // Nothing answers on the app's end: every question comes back not implemented.
    int relaunches = 0;
    updater->delegate->shouldPostponeRelaunch([&] { ++relaunches; });
    for (int question = 0; question < 5; ++question) {
        settle();
        ASSERT_TRUE(retry->isActive()) << "gave up after " << question << " questions";
        retry->advance(DesktopUpdater::kRetryPeriod);
    }
    EXPECT_EQ(relaunches, 0);

    // Not-a-boolean answers and errors are refusals too.
    ScriptedApp scripted{{QVariant("true"), QVariant(), QVariant(qint64(1)), true}};
    app.setMethodCallHandler([&scripted](MethodCall c) { return scripted.answer(std::move(c)); });
    for (int question = 0; question < 4; ++question) {
        settle();
        // The loop allows for the question left over from the last advance above being answered
        // with or without the new handler. If it counts, the yes comes in the fourth round and the
        // timer is idle; if not, this advance sends the last question and the settle after the
        // loop delivers its answer.
        if (retry->isActive()) retry->advance(DesktopUpdater::kRetryPeriod);
    }
    settle();
    EXPECT_EQ(scripted.questions, 4);
    EXPECT_EQ(relaunches, 1);
}
