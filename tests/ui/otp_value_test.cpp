/*
 * Checks the one-time code view against a fake wall clock, so codes and countdown are exact. A
 * test sets the clock, shows the view and fires its refresh timer by hand, then reads the labels.
 * Codes follow 30-second steps, and copying goes through a SecretClipboard whose virtual timer
 * clears it.
 */
#include "ui/otp_value.h"

#include "fixtures/fake_wall_clock.h"
#include "fixtures/qt_printers.h"
#include "fixtures/virtual_idle_timer.h"
#include "ui/secret_clipboard.h"
#include "ui/secret_value.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The expected code 287082 depends on this key and on the clock, so changing either breaks the
// comparison.
const QString kKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

struct OtpView {
    explicit OtpView(const QString& text)
        : view(text, clipboard, clock.clock()) {}
    QString label() const { return view.findChild<QLabel*>("label")->text(); }
    QString code() const { return view.findChild<QLabel*>("value")->text(); }
    // Emits the timer's signal directly, so a refresh happens at once without a second of real
    // waiting.
    void tick() { QMetaObject::invokeMethod(view.findChild<QTimer*>("refresh"), "timeout"); }
    bool refreshing() const { return view.findChild<QTimer*>("refresh")->isActive(); }

    // Members are built in this order, and view comes last because its constructor uses both
    // clipboard and clock.
    FakeWallClock clock;
    // Owned by clipboard through the unique_ptr below; this pointer is only for advancing time.
    VirtualIdleTimer* time = new VirtualIdleTimer;
    SecretClipboard clipboard{std::unique_ptr<IdleTimer>(time)};
    OtpValue view;
};

TEST(OtpValue, RefreshesCodeAndCountdownEachSecondWhileShown) {
    OtpView otp(kKey);
    // 59 seconds is 29 into its step, leaving 1. At 60 a new step begins with 30 left and another
    // code.
    otp.clock.ms = 59'000;
    otp.view.show();
    EXPECT_TRUE(otp.refreshing());
    EXPECT_EQ(otp.label(), QStringLiteral("Autenticador · renova em 1s"));
    EXPECT_EQ(otp.code(), QStringLiteral("287082"));
    EXPECT_FALSE(otp.view.findChild<QToolButton*>("reveal"));

    otp.view.findChild<QToolButton*>("copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("287082"));
    otp.clock.ms = 60'000;
    otp.tick();
    EXPECT_EQ(otp.label(), QStringLiteral("Autenticador · renova em 30s"));
    EXPECT_NE(otp.code(), QStringLiteral("287082"));
    // The copy mark outlives the redraws while the view is shown.
    EXPECT_EQ(otp.view.findChild<QToolButton*>("copy")->toolTip(), QStringLiteral("Copiado"));

    otp.view.hide();
    EXPECT_FALSE(otp.refreshing());
    // Shown in full, but copied as a secret: it leaves the clipboard like a password.
    otp.time->advance(otp.clipboard.clearDelay());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST(OtpValue, InvalidKeyShowsTheNoticeInsteadOfACode) {
    // The key itself is the valid one; the hotp type, which counts uses instead of time, is what
    // makes this invalid.
    OtpView otp(QStringLiteral("otpauth://hotp/x?secret=") + kKey);
    otp.view.show();
    EXPECT_TRUE(otp.view.findChild<QLabel*>("invalid")->isVisible());
    EXPECT_EQ(otp.view.findChild<QLabel*>("invalid")->text(),
              QStringLiteral("Chave do autenticador inválida. Edite este acesso."));
    EXPECT_FALSE(otp.view.findChild<SecretValue*>("code")->isVisible());
}

} // namespace
