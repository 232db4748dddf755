// "Senha do cofre": the dialog alone, with a save the test holds and then finishes or fails.

#include "core/failures.h"
#include "screens/devices/vault_password_dialog.h"
#include "ui/strength_bar.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Exactly 14 characters with the space, the shortest password the dialog accepts.
const QString kLongEnough = QStringLiteral("catorze letras");

// A save that waits until the test lets it end with a result or by running `failure`.
class HeldSave {
public:
    // One timeout for each finish; a repeating timer would go on firing after the save had ended.
    HeldSave() { m_release.setSingleShot(true); }

    // The function points back to this object, so the object is declared before the dialog and
    // outlives it.
    Prompts::PasswordSave action() {
        return [this](QString newPassword) { return save(std::move(newPassword)); };
    }
    // With no argument the save succeeds. The failure is stored before the timer starts, and it
    // takes effect only when the event loop runs, so the caller has to wait afterwards.
    void finish(std::function<void()> failure = {}) {
        m_failure = std::move(failure);
        m_release.start(0);
    }
    QStringList typed;

private:
    // Records the password within the click that starts the save, then pauses. A failure is thrown
    // after the pause, inside the coroutine, so it reaches the dialog where it awaits the result.
    QCoro::Task<QString> save(QString newPassword) {
        typed << newPassword;
        co_await qCoro(&m_release, &QTimer::timeout);
        if (m_failure) m_failure();
        co_return QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas.");
    }

    QTimer m_release;
    std::function<void()> m_failure;
};

// Looks up the dialog's parts once by object name. The pointers are not owned and stay usable only
// while the dialog lives; hidden parts are found as well, and a name that does not exist gives
// null.
struct DialogView {
    explicit DialogView(const QWidget& dialog)
        : password(dialog.findChild<QLineEdit*>("passwordField"))
        , confirmation(dialog.findChild<QLineEdit*>("confirmationField"))
        , passwordError(dialog.findChild<QLabel*>("passwordFieldError"))
        , confirmationError(dialog.findChild<QLabel*>("confirmationFieldError"))
        , error(dialog.findChild<QLabel*>("errorLine"))
        , title(dialog.findChild<QLabel*>("title"))
        , result(dialog.findChild<QLabel*>("result"))
        , progress(dialog.findChild<QProgressBar*>("progress"))
        , cancel(dialog.findChild<QPushButton*>("cancelButton"))
        , confirm(dialog.findChild<QPushButton*>("confirmButton"))
        , finish(dialog.findChild<QPushButton*>("finishButton")) {}
    // Replaces the text of both fields at once, without key events.
    void type(const QString& first, const QString& second) const {
        password->setText(first);
        confirmation->setText(second);
    }
    QLineEdit* password;
    QLineEdit* confirmation;
    QLabel* passwordError;
    QLabel* confirmationError;
    QLabel* error;
    QLabel* title;
    QLabel* result;
    QProgressBar* progress;
    QPushButton* cancel;
    QPushButton* confirm;
    QPushButton* finish;
};

TEST(VaultPasswordDialog, TheFieldChecksStopTheSaveAndSayWhy) {
    HeldSave save;
    VaultPasswordDialog dialog(save.action());
    dialog.show();
    const DialogView view(dialog);
    EXPECT_EQ(view.title->text(), "Senha do cofre");
    EXPECT_EQ(view.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view.password->maxLength(), 256);

    struct Case {
        QString first, second;
        // The label under the field at fault, which is where the message has to appear.
        const QLabel* shown;
        QString text;
    };
    // The first password has 13 characters, one too few, although both entries agree. The second
    // is long enough, but its confirmation has an extra space at the end, which shows that entries
    // are compared without trimming.
    const Case cases[] = {
        {QStringLiteral("treze letras!"), QStringLiteral("treze letras!"), view.passwordError,
         "Use pelo menos 14 caracteres."},
        {kLongEnough, kLongEnough + QStringLiteral(" "), view.confirmationError, "As senhas não coincidem."},
    };
    for (const Case& c : cases) {
        view.type(c.first, c.second);
        QTest::mouseClick(view.confirm, Qt::LeftButton);
        EXPECT_TRUE(c.shown->isVisible()) << c.text.toStdString();
        EXPECT_EQ(c.shown->text(), c.text);
        EXPECT_EQ(view.password->text(), c.first) << "a refused form keeps what was typed";
    }
    // Neither refusal reached the save.
    EXPECT_TRUE(save.typed.isEmpty());
}

TEST(VaultPasswordDialog, TypedPasswordsLeaveNoUndoHistory) {
    HeldSave save;
    VaultPasswordDialog dialog(save.action());
    dialog.show();
    const DialogView view(dialog);
    for (QLineEdit* field : {view.password, view.confirmation}) {
        // Typed key by key on purpose: setText clears the undo history by itself, so it would
        // prove nothing here.
        QTest::keyClicks(field, kLongEnough);
        EXPECT_EQ(field->text(), kLongEnough) << field->objectName().toStdString();
        EXPECT_FALSE(field->isUndoAvailable()) << field->objectName().toStdString();
    }
}

TEST(VaultPasswordDialog, TheStrengthOfTheNewPasswordShowsAsItIsTyped) {
    HeldSave save;
    VaultPasswordDialog dialog(save.action());
    dialog.show();
    const DialogView view(dialog);
    auto* bar = dialog.findChild<FvStrengthBar*>(QStringLiteral("strengthBar"));
    ASSERT_NE(bar, nullptr);
    // With an empty field there is nothing to rate, so the bar stays hidden; it hides again below
    // once the field is cleared.
    EXPECT_FALSE(bar->isVisible());
    // A date is ten characters long but easy to guess, so it rates as weak and the hint mentions a
    // date.
    QTest::keyClicks(view.password, QStringLiteral("12/05/1987"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->word(), QStringLiteral("Fraca"));
    EXPECT_TRUE(bar->hint().contains(QStringLiteral("data"))) << bar->hint().toStdString();
    // Text that is set rather than typed updates the rating too.
    view.password->setText(kLongEnough);
    EXPECT_EQ(bar->word(), QStringLiteral("Muito forte"));
    view.password->clear();
    EXPECT_FALSE(bar->isVisible());
}

TEST(VaultPasswordDialog, WhileSavingItHoldsStillAndThenShowsWhatWasUpdated) {
    HeldSave save;
    VaultPasswordDialog dialog(save.action());
    dialog.show();
    const DialogView view(dialog);
    view.type(kLongEnough, kLongEnough);
    QTest::mouseClick(view.confirm, Qt::LeftButton);

    // Available straight after the click, since the save runs up to its pause before the click
    // returns.
    EXPECT_EQ(save.typed, QStringList{kLongEnough});
    // The fields are emptied when the save starts, not when it ends, so the passwords do not stay
    // on screen during the wait.
    EXPECT_TRUE(view.password->text().isEmpty() && view.confirmation->text().isEmpty());
    EXPECT_TRUE(view.progress->isVisible());
    EXPECT_FALSE(view.confirm->isEnabled());
    EXPECT_FALSE(view.cancel->isEnabled());
    // Escape would normally reject a dialog; here it is ignored while the save is pending.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()) << "escape waits for the change";

    save.finish();
    // The finish button appearing marks the end of the save, so the checks below read the settled
    // state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.finish->isVisible(); }));
    EXPECT_EQ(view.title->text(), "Senha do cofre atualizada");
    EXPECT_EQ(view.result->text(), "A nova senha e a cópia offline deste aparelho estão atualizadas.");
    EXPECT_FALSE(view.password->isVisible());
    EXPECT_FALSE(view.confirm->isVisible());
    EXPECT_FALSE(view.progress->isVisible());
    QTest::mouseClick(view.finish, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(VaultPasswordDialog, AFailureIsShownWithEmptyFieldsToTypeAgain) {
    struct Case {
        const char* what;
        // Run inside the held save, where it throws the exception the dialog has to translate.
        std::function<void()> failure;
        QString text;
    };
    // Messages meant for the person are shown as they are, for a MessageFailure or a
    // NetworkFailure. An expired session and a StateFailure share one text, so "interno" is not
    // shown, and any other exception gets a general text in place of "boom".
    const Case cases[] = {
        {"a message", [] { throw MessageFailure(QStringLiteral("Chave local inválida.")); }, "Chave local inválida."},
        {"an expired session", [] { throw SessionExpired(); },
         "A sessão expirou. Entre novamente e confirme este dispositivo."},
        {"a state failure", [] { throw StateFailure(QStringLiteral("interno")); },
         "A sessão expirou. Entre novamente e confirme este dispositivo."},
        {"a network failure", [] { throw NetworkFailure(QStringLiteral("Falha de conexão.")); }, "Falha de conexão."},
        {"anything else", [] { throw std::runtime_error("boom"); },
         "Não foi possível concluir. Verifique a conexão e tente novamente."},
    };
    for (const Case& c : cases) {
        // A fresh save and dialog for each case, so no error text carries over.
        HeldSave save;
        VaultPasswordDialog dialog(save.action());
        dialog.show();
        const DialogView view(dialog);
        view.type(kLongEnough, kLongEnough);
        QTest::mouseClick(view.confirm, Qt::LeftButton);
        save.finish(c.failure);
        // Stops the test if the button stays disabled, because the checks that follow would read a
        // dialog that is still saving.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.confirm->isEnabled(); })) << c.what;
        EXPECT_EQ(view.error->text(), c.text) << c.what;
        EXPECT_TRUE(view.error->isVisible()) << c.what;
        EXPECT_TRUE(view.password->text().isEmpty() && view.confirmation->text().isEmpty()) << c.what;
        EXPECT_EQ(view.title->text(), "Senha do cofre") << c.what;
        EXPECT_FALSE(view.progress->isVisible()) << c.what;
    }
}

TEST(VaultPasswordDialog, ClosedWhileSavingItShowsNothingMore) {
    HeldSave save;
    VaultPasswordDialog dialog(save.action());
    dialog.show();
    const DialogView view(dialog);
    view.type(kLongEnough, kLongEnough);
    QTest::mouseClick(view.confirm, Qt::LeftButton);
    // Closes the dialog directly, which works even while the save is pending, unlike Escape.
    dialog.done(QDialog::Rejected); // as a lock closes it
    EXPECT_FALSE(dialog.isVisible());
    save.finish();
    // No change is expected, so there is no condition to wait for; the short pause lets the timer
    // fire and the save end.
    QTest::qWait(20);
    EXPECT_FALSE(view.finish->isVisible());
    // Checked as well because the parts of a hidden dialog are never visible; the title would
    // change if the success view had been filled in.
    EXPECT_EQ(view.title->text(), "Senha do cofre");
}

} // namespace
