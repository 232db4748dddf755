/*
 * Checks calls and raw byte messages that travel through an in-process BinaryMessenger. The
 * channel test puts a handling end and a calling end on one messenger under the same name, so a
 * call crosses to the handler and comes back as a value or as a typed exception. The messenger
 * tests go one level lower and send bare bytes. Sends and calls are coroutine tasks, and runTask
 * drives each one to its result.
 */
#include "engine/method_channel.h"
#include "fixtures/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The timer suspends the handler first, so its result or exception appears after the call into it
// has already returned. Both still have to reach the caller.
QCoro::Task<QVariant> echoAfterAWait(MethodCall call) {
    QTimer timer;
    timer.start(1);
    co_await timer;
    if (call.method == "fail") throw PlatformException("-128", "cancelado", QVariantList{1});
    if (call.method != "echo") throw MissingPluginException(call.method);
    co_return call.arguments;
}

// Method and arguments are taken by value so that they live in the coroutine frame. The channel is
// a reference and must outlive the task.
QCoro::Task<QVariant> invoke(const MethodChannel& channel, QString method, QVariant arguments = {}) {
    co_return co_await channel.invokeMethod(std::move(method), std::move(arguments));
}

} // namespace

TEST(MethodChannel, RepliesWithResultErrorOrNotImplemented) {
    BinaryMessenger messenger;
    const MethodChannel host(&messenger, "ferrovane.plugins/test");
    host.setMethodCallHandler(echoAfterAWait);
    const MethodChannel app(&messenger, "ferrovane.plugins/test");

    EXPECT_EQ(runTask(invoke(app, "echo", QVariantMap{{"k", "v"}})).toMap().value("k"), "v");
    try {
        runTask(invoke(app, "fail"));
        ADD_FAILURE() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "-128");
        EXPECT_EQ(e.message(), "cancelado");
        // The handler threw a plain int 1; it is written here as qint64, the type integers take on
        // the wire.
        EXPECT_EQ(e.details(), QVariant(QVariantList{QVariant::fromValue<qint64>(1)}));
    }
    EXPECT_THROW(runTask(invoke(app, "unknown")), MissingPluginException);
    // With no handler under this name the call ends in the same exception as an unknown method.
    const MethodChannel nobody(&messenger, "ferrovane.plugins/none");
    EXPECT_THROW(runTask(invoke(nobody, "echo")), MissingPluginException);
}

TEST(BinaryMessenger, DeliversOnALaterTurnNeverInsideSend) {
    BinaryMessenger messenger;
    bool delivered = false;
    messenger.setMessageHandler("c", [&](const QByteArray& message, BinaryMessenger::Reply reply) {
        delivered = true;
        reply(message + "!");
    });
    // The task is kept unfinished so that the flag can be read between send() and the turn that
    // delivers.
    QCoro::Task<QByteArray> pending = messenger.send("c", "hi");
    EXPECT_FALSE(delivered) << "the handler ran inside send()";
    EXPECT_EQ(runTask(std::move(pending)), "hi!");
    EXPECT_TRUE(delivered);
}

TEST(BinaryMessenger, AHandlerThatDropsItsReplyAnswersEmpty) {
    BinaryMessenger messenger;
    // The handler returns without calling its reply. Without an automatic empty answer the sender
    // would wait forever.
    messenger.setMessageHandler("c", [](const QByteArray&, BinaryMessenger::Reply) {});
    EXPECT_TRUE(runTask(messenger.send("c", "x")).isEmpty());
}

TEST(BinaryMessenger, PairedEndsAnswerEachOtherOnOneChannelName) {
    BinaryMessenger shell;
    BinaryMessenger app;
    BinaryMessenger::pair(shell, app);
    shell.setMessageHandler("c",
                            [](const QByteArray& message, BinaryMessenger::Reply reply) { reply("shell:" + message); });
    app.setMessageHandler("c", [](const QByteArray& message, BinaryMessenger::Reply reply) { reply("app:" + message); });
    EXPECT_EQ(runTask(app.send("c", "1")), "shell:1");
    EXPECT_EQ(runTask(shell.send("c", "2")), "app:2");

    // An empty handler unregisters the channel on the app's side, while the shell's own handler
    // stays in place.
    app.setMessageHandler("c", {});
    EXPECT_TRUE(runTask(shell.send("c", "3")).isEmpty()) << "the shell reached its own handler";
}
