// A copied secret leaves the clipboard after the chosen time, on lock and on quit, but only while
// the clipboard still holds it: what the person copied since is never touched. Other copies stay.

#include "ui/secret_clipboard.h"

#include "fixtures/qt_printers.h"
#include "fixtures/virtual_idle_timer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

const QString kHint = QStringLiteral("x-kde-passwordManagerHint");

QClipboard& systemClipboard() {
    return *QGuiApplication::clipboard();
}

// Missing clipboard data reads as an empty string, so a cleared clipboard compares equal to ""
// either way.
QString held() {
    const QMimeData* data = systemClipboard().mimeData();
    return data ? data->text() : QString();
}

class SecretClipboardTest : public ::testing::Test {
protected:
    // The clipboard is shared by the whole process, so each test starts from a known text that is
    // no secret and cannot see what the previous test left.
    SecretClipboardTest() {
        auto owned = std::make_unique<VirtualIdleTimer>();
        timer = owned.get();
        clipboard = std::make_unique<SecretClipboard>(std::move(owned));
        systemClipboard().setText(QStringLiteral("antes"));
    }

    // Not owned: it points into clipboard and dangles once that is reset.
    VirtualIdleTimer* timer = nullptr;
    std::unique_ptr<SecretClipboard> clipboard;
};

TEST_F(SecretClipboardTest, ASecretIsMarkedAndLeavesAfterTheChosenTimeFromItsOwnCopy) {
    EXPECT_EQ(clipboard->clearDelay(), seconds(30));
    clipboard->copySecret(QStringLiteral("s3nha"));
    ASSERT_EQ(held(), "s3nha");
    EXPECT_EQ(systemClipboard().mimeData()->data(kHint), QByteArray("secret"));
    // 29 seconds and then 1 more pin the moment to exactly 30, neither earlier nor later.
    timer->advance(seconds(29));
    EXPECT_EQ(held(), "s3nha");
    timer->advance(seconds(1));
    EXPECT_EQ(held(), "");

    // A newer secret starts the time again, and a new delay counts from the next copy.
    clipboard->setClearDelay(seconds(15));
    clipboard->copySecret(QStringLiteral("primeiro"));
    timer->advance(seconds(10));
    clipboard->copySecret(QStringLiteral("segundo"));
    // 20 seconds have passed since "primeiro", beyond its 15, but only 10 since "segundo". Had the
    // first countdown kept running, the newer secret would be gone already; 5 more seconds
    // complete its own 15.
    timer->advance(seconds(10));
    EXPECT_EQ(held(), "segundo");
    timer->advance(seconds(5));
    EXPECT_EQ(held(), "");
}

TEST_F(SecretClipboardTest, WhatThePersonCopiedSinceStays) {
    struct Case {
        const char* name;
        QString secret;
        // Receives the clipboard under test so that a case can also copy through the app itself.
        std::function<void(SecretClipboard&)> meanwhile;
        std::function<bool()> stayed;
    };
    const QImage picture(4, 4, QImage::Format_RGB32);
    const Case cases[] = {
        {"their own text", QStringLiteral("s3nha"),
         [](SecretClipboard&) { systemClipboard().setText(QStringLiteral("lista de compras")); },
         [] { return held() == u"lista de compras"; }},
        // An empty secret would match any clipboard without text.
        {"a picture after an empty secret", QString(), [&](SecretClipboard&) { systemClipboard().setImage(picture); },
         [] { return systemClipboard().mimeData()->hasImage(); }},
        {"a user name the app copied", QStringLiteral("s3nha"),
         [](SecretClipboard& app) { app.copyText(QStringLiteral("ana")); }, [] { return held() == u"ana"; }},
    };
    // All cases share one clipboard, and each begins with a new secret, which starts the time
    // afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard->copySecret(c.secret);
        c.meanwhile(*clipboard);
        timer->advance(seconds(30));
        EXPECT_TRUE(c.stayed()) << "after the time";
        // Clearing on lock must make the same check as the timer, so it runs after the time has
        // passed too.
        clipboard->clear();
        EXPECT_TRUE(c.stayed()) << "after a lock";
    }
}

TEST_F(SecretClipboardTest, LockAndQuitTakeTheSecretOffBeforeTheTime) {
    clipboard->copySecret(QStringLiteral("s3nha"));
    clipboard->clear();
    EXPECT_EQ(held(), "");
    // A countdown left running after the lock could later act on a newer copy.
    EXPECT_FALSE(timer->isActive());

    clipboard->copySecret(QStringLiteral("s3nha"));
    // Destroying the object stands for quitting. The timer goes with it, so it must not be touched
    // after this line.
    clipboard.reset();
    EXPECT_EQ(held(), "");
}

TEST_F(SecretClipboardTest, WithoutATimeASecretStaysUntilTheLockAndOtherValuesAlwaysStay) {
    clipboard->copyText(QStringLiteral("ana"));
    EXPECT_EQ(held(), "ana");
    EXPECT_FALSE(systemClipboard().mimeData()->hasFormat(kHint));
    EXPECT_FALSE(timer->isActive());
    clipboard->clear();
    EXPECT_EQ(held(), "ana");

    // Zero turns the countdown off instead of clearing at once; 600 virtual seconds later the
    // secret is still held, and only the lock removes it.
    clipboard->setClearDelay(seconds(0));
    clipboard->copySecret(QStringLiteral("s3nha"));
    EXPECT_EQ(systemClipboard().mimeData()->data(kHint), QByteArray("secret"));
    timer->advance(seconds(600));
    EXPECT_EQ(held(), "s3nha");
    clipboard->clear();
    EXPECT_EQ(held(), "") << "the lock takes it off all the same";
}

} // namespace
