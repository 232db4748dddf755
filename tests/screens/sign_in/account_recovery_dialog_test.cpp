// "Recuperar acesso por e-mail": the dialog alone with a request the test holds, and opened from the
// sign-in panel against the reference server.

#include "core/failures.h"
#include "fixtures/test_server.h"
#include "fixtures/test_settings.h"
#include "screens/sign_in/account_recovery_dialog.h"
#include "screens/vault_screen.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A recovery request that waits until the test lets it finish, then succeeds or fails.
class HeldRequest {
public:
    // Single shot, so each finish() releases the pending request once and the timer does not fire
    // again for a later one.
    HeldRequest() { m_release.setSingleShot(true); }

    AccountRecoveryDialog::RequestAction action() {
        // The action holds this object, so it must not be called once the HeldRequest is gone.
        return [this](QString email) { return send(std::move(email)); };
    }
    // Call it while a request is waiting, as the timer's signal is not kept for a later one. The
    // outcome is stored before the timer starts, and the timer fires only from the event loop, so
    // the dialog reacts after finish() has returned. Without an argument the request succeeds,
    // even if an earlier one failed.
    void finish(std::optional<QString> failure = {}) {
        m_failure = std::move(failure);
        m_release.start(0);
    }
    QStringList sent;

private:
    QCoro::Task<void> send(QString email) {
        // Noted before the wait, so a test can read what was sent right after the click.
        sent << email;
        co_await qCoro(&m_release, &QTimer::timeout);
        // Thrown after the release, so the dialog has already been through its pending state when
        // the failure reaches it.
        if (m_failure) throw ServerFailure(*m_failure);
    }

    QTimer m_release;
    std::optional<QString> m_failure;
};

// The controls are looked up once and still belong to the dialog, so a view is valid only while
// its dialog lives. Hidden controls are found as well, which lets the tests ask whether they are
// visible.
struct DialogView {
    explicit DialogView(const QWidget& dialog)
        : email(dialog.findChild<QLineEdit*>("emailField"))
        , error(dialog.findChild<QLabel*>("errorLine"))
        , explanation(dialog.findChild<QLabel*>("explanation"))
        , cancel(dialog.findChild<QPushButton*>("cancelButton"))
        , send(dialog.findChild<QPushButton*>("sendButton"))
        , done(dialog.findChild<QPushButton*>("doneButton")) {}
    QLineEdit* email;
    QLabel* error;
    QLabel* explanation;
    QPushButton* cancel;
    QPushButton* send;
    QPushButton* done;
};

const QString kSentText = QStringLiteral(
    "Se a conta estiver ativa, um link será enviado aos e-mails autorizados. Abra o link para criar uma nova senha "
    "de entrada. Ele vale 30 minutos. Confira também o spam.");

TEST(AccountRecoveryDialog, SendsTheTrimmedEmailHoldsStillWhilePendingAndThenOffersOnlyConcluir) {
    HeldRequest request;
    // The spaces must stay in the field as given and be gone from the request, so the two are
    // compared separately below.
    AccountRecoveryDialog dialog(QStringLiteral("  ana@example.com "), request.action());
    dialog.show();
    const DialogView view(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Recuperar acesso por e-mail");
    EXPECT_EQ(view.email->text(), "  ana@example.com ");
    EXPECT_FALSE(view.done->isVisible());

    QTest::mouseClick(view.send, Qt::LeftButton);
    EXPECT_EQ(request.sent, QStringList{"ana@example.com"});
    EXPECT_EQ(view.send->text(), "Enviando…");
    EXPECT_FALSE(view.send->isEnabled());
    EXPECT_FALSE(view.cancel->isEnabled());
    EXPECT_FALSE(view.email->isEnabled());
    // Return in the field is the second way to send, so disabling the button alone would not prove
    // that a pending request is not repeated.
    QTest::keyClick(view.email, Qt::Key_Return);
    EXPECT_EQ(request.sent.size(), 1) << "a pending request is not sent again";

    request.finish();
    // The result arrives through the event loop, so the test waits for the closing button, which
    // is shown only after success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.done->isVisible(); }));
    EXPECT_EQ(view.explanation->text(), kSentText);
    EXPECT_FALSE(view.email->isVisible());
    EXPECT_FALSE(view.send->isVisible());
    EXPECT_FALSE(view.cancel->isVisible());
    QTest::mouseClick(view.done, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AccountRecoveryDialog, AFailureShowsTheServersTextAndLetsThePersonTryAgain) {
    HeldRequest request;
    AccountRecoveryDialog dialog(QStringLiteral("ana@example.com"), request.action());
    dialog.show();
    const DialogView view(dialog);

    QTest::mouseClick(view.send, Qt::LeftButton);
    request.finish(QStringLiteral("Muitas tentativas. Aguarde e tente de novo."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.error->isVisible(); }));
    EXPECT_EQ(view.error->text(), "Muitas tentativas. Aguarde e tente de novo.");
    EXPECT_EQ(view.send->text(), "Enviar recuperação");
    EXPECT_TRUE(view.send->isEnabled());
    EXPECT_TRUE(view.email->isEnabled());

    // The second attempt goes through the keyboard. The list holds two addresses then, one for
    // each attempt.
    QTest::keyClick(view.email, Qt::Key_Return);
    EXPECT_EQ(request.sent.size(), 2);
    EXPECT_FALSE(view.error->isVisible()) << "a new attempt clears the last failure";
    // With no argument, the failure kept from the first attempt is cleared and this one succeeds.
    request.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.done->isVisible(); }));
}

TEST(AccountRecoveryDialog, AClickOutsideClosesItAndARequestEndingLaterChangesNothing) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    HeldRequest request;
    // The window is the dialog's parent and owns it, so there is no delete here. It also provides
    // the area outside the dialog that the test clicks on.
    auto* dialog = new AccountRecoveryDialog(QStringLiteral("ana@example.com"), request.action(), &window);
    dialog->show();
    const DialogView view(*dialog);
    QTest::mouseClick(view.send, Qt::LeftButton);

    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // The request is still waiting although the dialog is closed. It is released now, and the
    // short wait lets its ending reach the dialog, which the test needs to be hidden but still
    // alive.
    request.finish();
    QTest::qWait(20);
    EXPECT_FALSE(view.done->isVisible());
    // The pending text still stands, which shows that the late success did not touch the controls.
    EXPECT_EQ(view.send->text(), "Enviando…");
}

TEST(AccountRecoveryDialog, OpenedFromThePanelItMailsTheLinkAndMarksADialogOpenUntilClosed) {
    TestServer server;
    server.addAccount(QStringLiteral("ana@example.com"), QStringLiteral("senha de entrada"),
                      TestServer::kAuthenticatorSecret);
    QTemporaryDir home;
    AppSettings settings = testSettings(server.baseUrl());
    // The app has to accept the test server's own certificate authority, or the connection would
    // fail before any request is made.
    settings.extraCaFile = server.caFile();
    settings.supportDirectory = home.path();
    const VaultCrypto crypto;
    VaultScreen screen(crypto, settings, nullptr);
    screen.show();
    QTest::keyClicks(screen.findChild<QLineEdit*>("emailField"), QStringLiteral("ana@example.com"));

    // The first opening sends and the second cancels. In this order the second one also shows that
    // nothing of the finished state is carried over.
    for (int opening = 0; opening < 2; ++opening) {
        QTest::mouseClick(screen.findChild<QPushButton*>("recoverByEmail"), Qt::LeftButton);
        auto* dialog = screen.findChild<AccountRecoveryDialog*>();
        ASSERT_NE(dialog, nullptr);
        const DialogView view(*dialog);
        EXPECT_TRUE(screen.session().state().dialogOpen);
        EXPECT_TRUE(view.email->isVisible()) << "each opening starts again with the field";
        EXPECT_EQ(view.email->text(), "ana@example.com");
        if (opening == 1) {
            QTest::mouseClick(view.cancel, Qt::LeftButton);
        } else {
            QTest::mouseClick(view.send, Qt::LeftButton);
            // A real request to the server runs here, hence the longer limit of 20 seconds. If it
            // fails, the dialog's error text is printed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.done->isVisible(); }, 20000)) << view.error->text().toStdString();
            EXPECT_FALSE(server.latestRecoveryLink(QStringLiteral("ana@example.com")).isEmpty());
            QTest::mouseClick(view.done, Qt::LeftButton);
        }
        EXPECT_FALSE(screen.session().state().dialogOpen);
        // The dialog is deleted some time after it closes. Without this wait the next round could
        // find the old one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findChild<AccountRecoveryDialog*>() == nullptr; }));
    }
}

} // namespace
